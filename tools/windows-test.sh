#!/usr/bin/env bash
# Builds the Windows tests with mingw-w64 and runs them under Wine, against nginx on 127.0.0.1 of the host.
#   tools/windows-test.sh        (its packages: tools/deps.sh --for tools/windows-test.sh test windows)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tools/deps.sh --for tools/windows-test.sh test windows
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)" --target windows_tests mijutong mijutong_testkey mj_inspect mj_installer mj_setup
# The 32-bit build links the whole program (and proves the 80-byte task record at compile time); running it needs
# 32-bit Wine, so it is only checked as a file. Both shipped executables go through the same checks.
cmake --preset windows-i686 >/dev/null
cmake --build --preset windows-i686 -j"$(nproc)" --target mijutong
exe_code=0
tests/windows/exe.sh build-windows/mijutong.exe x86_64-w64-mingw32 || exe_code=1
tests/windows/exe.sh build-windows-i686/mijutong.exe i686-w64-mingw32 || exe_code=1

# Windows need a display: Xvfb with a window manager; then a fresh Wine prefix.
. tools/xvfb-session.sh
. tools/wine-session.sh
MJ_NO_WM=1 mj_start_display
nginx_pid=
cleanup() {
    [ -n "$nginx_pid" ] && kill -QUIT "$nginx_pid" 2>/dev/null || true
    mj_wine_stop
    mj_stop_display
}
trap cleanup EXIT
mj_wine_start
work=$MJ_WINE_WORK

# nginx serves a 3 MiB file of varied bytes, and stands in for the outside hosts as their proxy: a page for the
# forum, and the update's installer (put there by the GUI checks).
www="$work/www" access_log="$work/nginx/logs/access.log"
mkdir -p "$www" "$work/nginx/logs" "$work/nginx/tmp"
head -c 3145728 /dev/urandom >"$www/file.bin"
echo '<html><body>常见问题</body></html>' >"$www/faq.php"
chmod 755 "$work" "$www" && chmod 644 "$www/file.bin" "$www/faq.php"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# Started by root, nginx's workers would run as nobody, who cannot enter the test run's private folder.
cat >"$work/nginx/nginx.conf" <<CONF
$([ "$(id -u)" -eq 0 ] && echo "user root root;")
worker_processes 1;
error_log $work/nginx/logs/error.log error;
pid $work/nginx/nginx.pid;
events { worker_connections 256; }
http {
  access_log $access_log;
  client_body_temp_path $work/nginx/tmp; proxy_temp_path $work/nginx/tmp; fastcgi_temp_path $work/nginx/tmp;
  uwsgi_temp_path $work/nginx/tmp; scgi_temp_path $work/nginx/tmp;
  server { listen 127.0.0.1:$port; root $www; default_type text/html; }
}
CONF
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g "daemon off;" &
nginx_pid=$!
for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null && break; sleep 0.1; done

# Wine's output goes to a file, never into a reader that is waited on.
export MJ_TEST_URL="http://127.0.0.1:$port/file.bin" MJ_TEST_FILE="Z:${work//\//\\}\\www\\file.bin"
set +e
(cd "$root/build-windows" && wine windows_tests.exe >"$work/tests.log" 2>&1)
code=$?
wineserver -w
set -e
cat "$work/tests.log"

# The program itself; every address it opens reaches a recording browser.
mkdir -p "$work/bin"
ln -s "$root/tests/support/recorder.sh" "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" MJ_RECORD_FILE="$work/opened.txt"
. tests/windows/gui.sh
. tests/windows/install.sh
[ "$gui_failures" -eq 0 ] || code=1
[ "$exe_code" -eq 0 ] || code=1
exit "$code"
