# Shared by the scripts that install Debian packages; sourced, not run.

# install_missing_packages SCRIPT PACKAGE...: installs those of the Debian
# packages that are missing (with sudo when not root), saying so as SCRIPT.
# Which are missing takes one query of the package database for all of them,
# a small part of a second however many there are.
install_missing_packages() {
  local script=$1; shift
  local -A installed=()
  local missing=() status name p
  # "ii" is installed and configured; a package dpkg does not know is not
  # listed (dpkg-query says so on standard error, and fails).
  while IFS='|' read -r status name; do
    [[ "$status" == "ii " ]] && installed[$name]=1
  done < <(dpkg-query -W -f='${db:Status-Abbrev}|${Package}\n' "$@" 2>/dev/null || true)
  for p in "$@"; do
    [[ -n "${installed[$p]-}" ]] || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "$script: installing ${missing[*]}"
  local sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
