# Reads the object files' place in the layers (a file of lines "object TAB
# rank TAB folder"), then `nm -A -P` over those objects, and prints each
# undefined symbol an object uses whose lowest definition among them lies in
# a higher layer: "<folder>: uses <symbol>, defined in <folder>". Called by
# CheckLayerLinks.cmake.
FNR == NR {
    split($0, field, "\t")
    rank[field[1]] = field[2] + 0
    folder[field[1]] = field[3]
    next
}
{
    # "<object>: <symbol> <type> [<value> <size>]"
    object = $1
    sub(/:$/, "", object)
    if (!(object in rank)) next
    symbol = $2
    type = $3
    # Undefined: "U", or "w" and "v" for a weak reference (a declaration
    # marked weak), which the linker fills from the same definition.
    if (type == "U" || type == "w" || type == "v") {
        used++
        user[used] = object
        usedSymbol[used] = symbol
    } else if (type ~ /^[BCDGRSTVWiu]$/) {
        if (!(symbol in lowest) || rank[object] < lowest[symbol]) {
            lowest[symbol] = rank[object]
            home[symbol] = folder[object]
        }
    }
}
END {
    for (i = 1; i <= used; i++) {
        symbol = usedSymbol[i]
        if ((symbol in lowest) && lowest[symbol] > rank[user[i]]) {
            print folder[user[i]] ": uses " symbol ", defined in " home[symbol]
        }
    }
}
