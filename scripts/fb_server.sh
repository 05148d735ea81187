#!/usr/bin/env bash
# fb_server.sh start|stop|status [DIR [PORT]]: a Firebird 3 server of Norvik's own on the
# loopback interface, for the tests of the server path (localhost/PORT:path).
#
# DIR (default build/fbserver) holds the server's configuration, its security database,
# its lock folder, its log, and a copy of the sample classifier it serves (DIR/cladr.fdb,
# SELECT and EXECUTE granted to every user). PORT defaults to 30533. Two accounts are made
# in the security database with passwords drawn at random when the folder is set up: the
# deployment account SYSDBA and an operator account NORVIK_OP. They are written to
# DIR/credentials (mode 600: user=, password=, operator_user=, operator_password=, port=,
# database=) and nowhere else.
#
# Needs firebird3.0-server (scripts/setup.sh installs it) and the built sample classifier.
# The server runs as the calling user, without systemd and without a terminal; start is
# idempotent (a running server is left running), stop ends only the server of DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmd=${1:-status}
dir=$(realpath -m "${2:-$root/build/fbserver}")
port=${3:-30533}
fbroot=/usr/lib/x86_64-linux-gnu/firebird/3.0
server=/usr/sbin/firebird
system_security=/var/lib/firebird/3.0/system/security3.fdb
template=$root/build/fbserver-template/security3.fdb
sample=$root/build/sample/cladr.fdb

running() {
  [[ -f $dir/pid ]] && kill -0 "$(cat "$dir/pid")" 2>/dev/null
}

listening() {
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null
}

# isql-fb embedded on a file of DIR, with DIR's configuration; SQL on stdin.
isql_embedded() {
  FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock-setup timeout -s KILL 60 isql-fb -q -b -ch WIN1251 \
    -user SYSDBA "$1"
}

case $cmd in
status)
  if running && listening; then echo "running on 127.0.0.1:$port (pid $(cat "$dir/pid"))"; exit 0; fi
  echo "not running"; exit 1 ;;
stop)
  if running; then
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/pid"
  exit 0 ;;
start) ;;
*) echo "usage: $0 start|stop|status [DIR [PORT]]" >&2; exit 2 ;;
esac

if running && listening; then exit 0; fi
[[ -x $server ]] || { echo "fb_server.sh: $server missing (install firebird3.0-server)" >&2; exit 1; }
[[ -f $sample ]] || { echo "fb_server.sh: $sample missing (build first)" >&2; exit 1; }
rm -f "$dir/pid"
mkdir -p "$dir/intl" "$dir/lock" "$dir/lock-setup"
chmod 700 "$dir"

# A pristine security database, copied once from the package's (readable by root only).
if [[ ! -f $template ]]; then
  mkdir -p "$(dirname "$template")"
  if [[ -r $system_security ]]; then
    cp "$system_security" "$template"
  else
    sudo cat "$system_security" >"$template"
  fi
fi

# The server's configuration: its own port, loopback only, its own security database.
cp "$fbroot/intl/libfbintl.so" "$fbroot/intl/fbintl.conf" "$dir/intl/"
cp "$fbroot/firebird.msg" "$dir/"
cat >"$dir/firebird.conf" <<EOF
# Norvik's test server (scripts/fb_server.sh).
ServerMode = Super
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/security3.fdb
AuthServer = Srp
UserManager = Srp
EOF
: >"$dir/databases.conf"
: >"$dir/plugins.conf"

# The accounts, with passwords of this folder's own, drawn once.
if [[ ! -f $dir/credentials || ! -f $dir/security3.fdb ]]; then
  cp "$template" "$dir/security3.fdb"
  password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  operator_password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  isql_embedded "$dir/security3.fdb" <<EOF
CREATE OR ALTER USER SYSDBA PASSWORD '$password' USING PLUGIN Srp;
CREATE OR ALTER USER NORVIK_OP PASSWORD '$operator_password' USING PLUGIN Srp;
COMMIT;
EOF
  umask 077
  cat >"$dir/credentials.new" <<EOF
user=SYSDBA
password=$password
operator_user=NORVIK_OP
operator_password=$operator_password
EOF
  mv "$dir/credentials.new" "$dir/credentials"
fi
sed -i '/^port=/d; /^database=/d' "$dir/credentials"
printf 'port=%s\ndatabase=localhost/%s:%s\n' "$port" "$port" "$dir/cladr.fdb" >>"$dir/credentials"
chmod 600 "$dir/credentials"

# The classifier it serves: a copy of the sample that every account may read.
if [[ ! -f $dir/cladr.fdb ]] || ! cmp -s "$sample" "$dir/cladr.sample"; then
  cp "$sample" "$dir/cladr.sample"
  cp "$sample" "$dir/cladr.fdb.new"
  FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock-setup timeout -s KILL 60 \
    gfix -user SYSDBA -mode read_write "$dir/cladr.fdb.new"
  {
    for t in CLADR2 CLNAME CLSOCR CLABBR CLWORDS WLIST CLATD VCLADR CLIDXSEG CLINFO; do
      echo "GRANT SELECT ON $t TO PUBLIC;"
    done
    echo "GRANT EXECUTE ON PROCEDURE GET_ADDRESS2 TO PUBLIC;"
    echo "GRANT EXECUTE ON PROCEDURE GET_OBJECT TO PUBLIC;"
    echo "GRANT EXECUTE ON FUNCTION SOUNDEXC TO PUBLIC;"
    echo "COMMIT;"
  } | isql_embedded "$dir/cladr.fdb.new"
  FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock-setup timeout -s KILL 60 \
    gfix -user SYSDBA -mode read_only "$dir/cladr.fdb.new"
  mv "$dir/cladr.fdb.new" "$dir/cladr.fdb"
fi

# The server itself, detached from this shell and from any terminal.
FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock setsid "$server" -p "$port" \
  </dev/null >"$dir/server.log" 2>&1 &
echo $! >"$dir/pid"
for _ in $(seq 300); do
  listening && { echo "Firebird server on 127.0.0.1:$port ($dir)"; exit 0; }
  running || break
  sleep 0.1
done
echo "fb_server.sh: the server did not start; its log:" >&2
cat "$dir/server.log" >&2 || true
exit 1
