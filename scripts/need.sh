# Sourced by the other scripts: makes sure the build and test tools are there.
# As root it installs what is missing from Debian's packages; otherwise it says
# what to install and stops.
# faketime runs the suite with the clock moved ahead (.ci/run): no test may
# depend on the day it runs.
TESSARY_PACKAGES="cmake make g++ libgtest-dev libgnutls28-dev openssl zip unzip lrzsz python3 multimail tmux faketime"
# The QWK reader test shows MultiMail's Latin-1 screen through luit, which
# older x11-utils ship and the luit package otherwise brings.
command -v luit >/dev/null 2>&1 || TESSARY_PACKAGES="$TESSARY_PACKAGES luit"

tessary_need() {
  missing=""
  for pkg in $TESSARY_PACKAGES "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing="$missing $pkg"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing:$missing"
    apt-get update -qq || true
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
  else
    echo "Please install these packages first:$missing" >&2
    echo "  sudo apt-get install$missing" >&2
    exit 1
  fi
}
