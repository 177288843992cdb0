/*
 * Turns a view tree into indented text lines and finds views in it by identifier, label, displayed
 * text or placeholder. dump walks the tree depth first and writes each view with dumpLine, which
 * uses dumpQuoted and the view's describeState parts. dumpNumber, dumpPoint and dumpURL format
 * values so that a dump compares as text. The finders first list shown views front-most first with
 * frontToBack. matchingViews then puts identifier matches ahead of text matches, and
 * firstAccepting climbs from each match through its superviews to the first view that takes the
 * gesture.
 */
#include "Platform/UI/ViewDump.hpp"

#include "Platform/UI/TextField.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace platform::ui {

std::string dumpNumber(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    if (value == 0) return "0"; // also for -0
    char text[64];
    // %.3f rounds to three decimals: 2.5 gives "2.500", which becomes "2.5", and 0.0004 gives
    // "0.000", which becomes "0".
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    // Small negatives round to "-0.000", which the stripping leaves as "-0".
    if (out == "-0") out = "0";
    return out;
}

std::string dumpPoint(Point point) { return dumpNumber(point.x) + "," + dumpNumber(point.y); }

std::string dumpQuoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

std::string dumpURL(const Url& url) {
    static constexpr std::array<std::string_view, 3> kRandomNames{"state", "nonce", "code_challenge"};
    auto text = url.absoluteString();
    const auto query = text.find('?');
    // With no '?', or a '#' before the '?', the '?' is not a query, and the URL is written
    // unchanged.
    if (query == std::string::npos || text.find('#') < query) return text;
    // end is where the fragment starts, or the text length when there is none.
    const auto end = std::min(text.find('#', query), text.size());
    std::string written = text.substr(0, query + 1);
    // The loop runs while at <= end, so an empty last item is still visited; after the last item,
    // at becomes end + 1 and the loop stops. Example: "a?state=x&b=1" becomes
    // "a?state=(random)&b=1".
    for (auto at = query + 1; at <= end;) {
        const auto next = std::min(text.find('&', at), end);
        const auto item = std::string_view(text).substr(at, next - at);
        const auto equals = item.find('=');
        // The name is percent-decoded before comparing, so an encoded "state" also matches. A name
        // that fails to decode is kept as written.
        const auto name = removingPercentEncoding(item.substr(0, equals));
        // An item without '=' is never replaced, even when its name is listed.
        const bool random = equals != std::string_view::npos && name &&
                            std::find(kRandomNames.begin(), kRandomNames.end(), *name) != kRandomNames.end();
        written += random ? std::string(item.substr(0, equals + 1)) + "(random)" : std::string(item);
        if (next < end) written += '&';
        at = next + 1;
    }
    // This appends the fragment, with its '#', or nothing.
    return written + text.substr(end);
}

std::string dumpLine(const View& view) {
    std::string line = view.typeName();
    if (!view.accessibilityIdentifier.empty()) line += " id=" + view.accessibilityIdentifier;
    const auto text = view.displayedText();
    // The label is left out when it equals the displayed text, so the same string is not written
    // twice.
    if (!view.accessibilityLabel.empty() && view.accessibilityLabel != text) {
        line += " label=" + view.accessibilityLabel;
    }
    if (!text.empty()) line += " " + dumpQuoted(text);
    std::vector<std::string> parts;
    // The view appends its own type-specific parts, which are written in the order given.
    view.describeState(parts);
    for (const auto& part : parts) line += " " + part;
    return line;
}

namespace {

bool shown(const View& view) { return !view.isHidden && view.alpha > 0; }

void dump(const View& view, int indent, std::vector<std::string>& lines, const ViewDumpOptions& options) {
    // A view that is not shown is skipped together with its whole subtree, unless includeHidden is
    // set.
    if (!shown(view) && !options.includeHidden) return;
    // A negative indent counts as zero.
    std::string line(static_cast<std::size_t>(std::max(indent, 0)) * 2, ' ');
    line += dumpLine(view);
    // "hidden" takes precedence, so a hidden view with alpha 0 is marked only "hidden".
    if (view.isHidden) {
        line += " hidden";
    } else if (view.alpha <= 0) {
        line += " alpha=0";
    }
    lines.push_back(std::move(line));
    for (const auto& sub : view.subviews()) dump(*sub, indent + 1, lines, options);
}

bool matchesId(const View& view, std::string_view wanted) {
    // An empty identifier never matches, even when wanted is empty.
    return !view.accessibilityIdentifier.empty() && view.accessibilityIdentifier == wanted;
}

bool matchesText(const View& view, std::string_view wanted) {
    if (!view.accessibilityLabel.empty() && view.accessibilityLabel == wanted) return true;
    const auto text = view.displayedText();
    if (!text.empty() && text == wanted) return true;
    if (const auto* field = dynamic_cast<const TextField*>(&view)) {
        return !field->placeholder.empty() && field->placeholder == wanted;
    }
    return false;
}

// Visible views front-most first: later subviews before earlier ones, and a
// subview before its superview (as a touch's hit test finds them).
void frontToBack(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<View>>& out) {
    // A view that is not shown is left out with its subtree, so the finders never return one.
    if (!shown(*view)) return;
    const auto& subs = view->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) frontToBack(*it, out);
    out.push_back(view);
}

std::vector<std::shared_ptr<View>> matches(const std::shared_ptr<View>& root, std::string_view wanted) {
    std::vector<std::shared_ptr<View>> order;
    // A null root gives an empty list.
    if (root) frontToBack(root, order);
    return matchingViews(order, wanted);
}

} // namespace

void dumpViews(const View& root, int indent, std::vector<std::string>& lines) {
    dump(root, indent, lines, ViewDumpOptions{});
}

void dumpViews(const View& root, int indent, std::vector<std::string>& lines, const ViewDumpOptions& options) {
    dump(root, indent, lines, options);
}

std::shared_ptr<View> findView(const std::shared_ptr<View>& root, std::string_view idOrLabel) {
    const auto found = matches(root, idOrLabel);
    return found.empty() ? nullptr : found.front();
}

std::vector<std::shared_ptr<View>> matchingViews(const std::vector<std::shared_ptr<View>>& views,
                                                 std::string_view idOrLabel) {
    std::vector<std::shared_ptr<View>> found;
    for (const auto& v : views) {
        if (matchesId(*v, idOrLabel)) found.push_back(v);
    }
    for (const auto& v : views) {
        // Identifier matches are skipped here, so no view is listed twice.
        if (!matchesId(*v, idOrLabel) && matchesText(*v, idOrLabel)) found.push_back(v);
    }
    return found;
}

std::vector<std::string> namesOf(const std::vector<std::shared_ptr<View>>& views) {
    std::vector<std::string> names;
    auto add = [&names](const std::string& name) {
        // Empty names and repeats are dropped; each name keeps the place of its first occurrence.
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    for (const auto& view : views) {
        add(view->accessibilityIdentifier);
        add(view->accessibilityLabel);
        add(view->displayedText());
        if (const auto* field = dynamic_cast<const TextField*>(view.get())) add(field->placeholder);
    }
    return names;
}

std::shared_ptr<View> firstAccepting(const std::vector<std::shared_ptr<View>>& matches,
                                     const std::function<bool(const View&)>& accepts, const View* root) {
    for (const auto& match : matches) {
        // The climb starts at the match itself. It stops after root, so views above root are never
        // tried; with a null root it climbs to the top of the tree.
        for (auto v = match; v; v = v->superview()) {
            if (accepts(*v)) return v;
            if (v.get() == root) break;
        }
    }
    // When nothing accepts, the first match is returned as is, for example a plain label.
    return matches.empty() ? nullptr : matches.front();
}

std::shared_ptr<View> findTappable(const std::shared_ptr<View>& root, std::string_view idOrLabel) {
    // Passing root bounds the ancestor climb to the searched tree.
    return firstAccepting(matches(root, idOrLabel), [](const View& v) { return v.acceptsTaps(); }, root.get());
}

std::shared_ptr<View> findLongPressable(const std::shared_ptr<View>& root, std::string_view idOrLabel) {
    return firstAccepting(matches(root, idOrLabel), [](const View& v) { return v.acceptsLongPress(); }, root.get());
}

} // namespace platform::ui
