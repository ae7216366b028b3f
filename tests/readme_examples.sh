#!/bin/bash
# The README's commands and files work as written: run on a fresh program folder.
# $1: the source tree, $2: the program folder of the build.
set -u
src=$1 bin=$(cd "$2" && pwd)
home=$(mktemp -d /tmp/qel-readme.XXXXXX)
trap 'rm -rf "$home"' EXIT
export QEL_HOME=$home QT_QPA_PLATFORM=offscreen
failed=0
check() { # what, then the command
  local what=$1; shift
  if ! out=$("$@" 2>&1); then
    echo "README: $what failed:"; echo "$out" | sed 's/^/    /'; failed=1
  fi
}

# The QELClient.ini example, copied as it stands, next to a demo database.
awk '/^`QELClient.ini`:/ {on=1; next} on && /^    / {print substr($0, 5); next}
     on && NF && !/^    / {exit}' "$src/README.md" >"$home/QELClient.ini"
grep -q '^\[DATABASE\]' "$home/QELClient.ini" || { echo "README: no QELClient.ini example"; exit 1; }
check "qeldb init demo.db --demo" "$bin/qeldb" init "$home/demo.db" --demo
check "qeldb check demo.db" "$bin/qeldb" check "$home/demo.db"
# The example names no [DEMO]: the client opens its login dialog on it.
check "QELClient2 on the example's QELClient.ini" \
  "$bin/QELClient2" --screenshot "$home/login.png" --snapins "$home/none"
[ -s "$home/login.png" ] || { echo "README: no picture of the login dialog"; failed=1; }
# The updater on it: no update server, so a configuration error and nothing started.
out=$("$bin/updater" --batch 2>&1); rc=$?
if [ $rc != 2 ] || ! echo "$out" | grep -q "配置文件错误"; then
  echo "README: updater on the example: exit $rc, not the configuration error:"
  echo "$out" | sed 's/^/    /'; failed=1
fi

# A PostgreSQL workstation's QELClient.ini: the client reads it and asks for a login.
mkdir "$home/workstation"
awk '/names the server and the node/ {on=1; next} on && /^        / {print substr($0, 9); next}
     on && NF && !/^        / {exit}' "$src/README.md" >"$home/workstation/QELClient.ini"
grep -q '^Driver=PSQL$' "$home/workstation/QELClient.ini" ||
  { echo "README: no PostgreSQL QELClient.ini example"; failed=1; }
check "QELClient2 on the workstation's QELClient.ini" env QEL_HOME="$home/workstation" \
  "$bin/QELClient2" --screenshot "$home/workstation/login.png" --snapins "$home/none"
[ -s "$home/workstation/login.png" ] || { echo "README: no login dialog on PostgreSQL"; failed=1; }

# The password walkthrough: the demo installation with passwords, without the client.
rm -f "$home/QELClient.ini" "$home/demo.db"
check "qeldb demo --password" sh -c "echo secret | '$bin/qeldb' demo --password --force"
check "QELClient2 --screenshot login.png" "$bin/QELClient2" --screenshot "$home/login2.png"
check "qeldb passwd" sh -c "echo other | '$bin/qeldb' passwd '$home/demo.db' 01 zhangwei"
check "QELClient2 --demo --screenshot" "$bin/QELClient2" --demo --screenshot "$home/ws.png"

# Every program answers --help.
for program in QELClient2 qeldb updater qelpack qelticket; do
  check "$program --help" "$bin/$program" --help
done

# The update pack signing of updater/README.md.
(cd "$home" && echo pack >sysup4.zip &&
  "$bin/qelpack" keygen >/dev/null && "$bin/qelpack" sign sysup4.zip >/dev/null &&
  "$bin/qelpack" verify sysup4.zip qelpack.pub >/dev/null) ||
  { echo "README: qelpack keygen / sign / verify failed"; failed=1; }

# Every snap-in of the program folder has its help page (docs/architecture.md).
for plugin in "$bin"/snapins/lib*.so; do
  name=$(basename "$plugin" .so); name=${name#lib}
  [ -s "$bin/help/$name.txt" ] || { echo "no help page help/$name.txt for $name"; failed=1; }
done

[ $failed = 0 ] && echo "every README example works as written"
exit $failed
