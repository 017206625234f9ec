# Sourced by scripts/test: installs Debian's INN and the mail transfer agent it
# pulls in (Exim) for the live hand-off tests. Only as root with apt-get; in any
# other case it says so, and those tests skip with the reason.
TESSARY_NEWS_PACKAGES="inn2 inn2-inews exim4-daemon-light"

# INN's post-install step fails when the host name has no domain; it runs again
# once inn.conf names one.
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

# Local users that the live tests send mail to; Exim delivers to /var/mail/USER
# and wants a home directory to change into.
TESSARY_MAIL_USERS="tsbob tscarol"

tessary_mail_users() {
  for user in $TESSARY_MAIL_USERS; do
    getent passwd "$user" >/dev/null 2>&1 && continue
    useradd --system --create-home --home-dir "/var/lib/tessary-test/$user" \
      --shell /usr/sbin/nologin "$user" || echo "NOTE: could not make the test user $user." >&2
  done
}

tessary_need_news() {
  [ "$(id -u)" = 0 ] && command -v useradd >/dev/null 2>&1 && tessary_mail_users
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
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq $missing ||
    echo "INN's set-up did not finish; naming a domain in inn.conf and finishing it."
  tessary_news_conf
  DEBIAN_FRONTEND=noninteractive dpkg --configure -a ||
    echo "NOTE: INN's set-up failed; the live news and mail tests will be skipped." >&2
  return 0
}
