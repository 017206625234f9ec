# Sourced by scripts/test: installs Debian's INN and the mail transfer agent it
# pulls in (Exim) for the live hand-off tests. Only as root with apt-get; in any
# other case it says so, and those tests skip with the reason. The tests run
# servers of their own from private configurations (tests/live_news): they
# neither use nor change the machine's news and mail set-up, and add no users.
TESSARY_NEWS_PACKAGES="inn2 inn2-inews exim4-daemon-light"

# INN's post-install step fails when the host name has no domain; only then is
# a domain named in the package's inn.conf (and the server kept on 127.0.0.1),
# so that the package finishes installing.
tessary_news_conf() {
  conf=${1:-/etc/news/inn.conf}
  [ -f "$conf" ] || return 0
  for pair in "domain:tessary.test" "pathhost:tessary.test" "bindaddress:127.0.0.1"; do
    key=${pair%%:*}
    value=${pair#*:}
    if grep -q "^$key:" "$conf"; then
      sed -i "s|^$key:.*|$key: $value|" "$conf"
    elif grep -q "^#$key:" "$conf"; then
      sed -i "s|^#$key:.*|$key: $value|" "$conf"
    else
      printf '%s: %s\n' "$key" "$value" >> "$conf"
    fi
  done
}

tessary_need_news() {
  missing=""
  for pkg in $TESSARY_NEWS_PACKAGES; do
    dpkg -s "$pkg" 2>/dev/null | grep -q '^Status: install ok installed' || missing="$missing $pkg"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    echo "NOTE: INN and Exim are not installed (need:$missing); the live news and mail tests will be skipped." >&2
    return 0
  fi
  echo "Installing:$missing"
  apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq $missing && return 0
  echo "INN's set-up did not finish; naming a domain in inn.conf and finishing it."
  tessary_news_conf
  DEBIAN_FRONTEND=noninteractive dpkg --configure -a ||
    echo "NOTE: INN's set-up failed; the live news and mail tests will be skipped." >&2
  return 0
}
