#!/usr/bin/env bash
# Download benchmark against one local nginx, in one run: the project's library beside curl, aria2c and axel.
# (a) 64 MiB, no limit, 1, 6 and 16 connections; (b) 200 KB/s per connection (16 MiB, pieces of at least
# 256 KiB), 6, 16 and 60 connections; (c) the paced mode (SpeedLimit 999999999), 6, 20 and 120 connections,
# against its cap of connections x 20480 bytes a second; (d) a server that takes at most 8 connections from one
# address (nginx limit_conn 8), 16 MiB at 200 KB/s per connection, against the time 8 connections' bandwidth
# needs; (e) a server that cuts every reply after 10 KB (bench/cut_server.py), 4 MiB with 16 connections, target at
# most 40 s; (f) a server that takes one connection at a time at 100 KB/s (nginx limit_conn 1), 1 MiB with 16
# connections, target within 1.1 x one connection's time; (g) the update's check of a signed 30 MiB installer
# against the update's own download of it (paced, 200 connections: the fastest the speed list offers), target under
# 5 %, beside minisign's own verification. Each row is the median of MJ_RUNS runs (3 unless set): wall time,
# throughput, CPU seconds, peak RSS and the ratio of each peer's wall time to ours. MJ_SECTIONS="g" runs only those.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8
tools/deps.sh --for bench/download.sh run test bench
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target mj_dlbench mj_verifybench >/dev/null
work=$(mktemp -d /tmp/mj-bench.XXXXXX)
cut_pid=
trap 'kill "$(cat "$work/nginx.pid" 2>/dev/null)" $cut_pid 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/html" "$work/tmp" "$work/out"
head -c $((64 << 20)) /dev/urandom > "$work/html/big"
head -c $((16 << 20)) /dev/urandom > "$work/html/mid"
head -c $((2 << 20)) /dev/urandom > "$work/html/small"
head -c $((4 << 20)) /dev/urandom > "$work/html/four"
head -c $((1 << 20)) /dev/urandom > "$work/html/one"
head -c $((30 << 20)) /dev/urandom > "$work/html/setup.exe"
chmod -R a+rX "$work"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
{
    [ "$(id -u)" -eq 0 ] && echo "user root root;"
    cat <<CONF
worker_processes 2;
error_log $work/error.log error;
pid $work/nginx.pid;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;
  default_type application/octet-stream;
  limit_conn_zone \$binary_remote_addr zone=perip:1m;
  server {
    listen 127.0.0.1:$port;
    root $work/html;
    location /limited/ { alias $work/html/; limit_rate 200k; }
    location /perip/ { alias $work/html/; limit_rate 200k; limit_conn perip 8; }
    location /single/ { alias $work/html/; limit_rate 100k; limit_conn perip 1; }
  }
}
CONF
} > "$work/nginx.conf"
nginx=/usr/sbin/nginx
[ -x "$nginx" ] || nginx=$(command -v nginx)
"$nginx" -p "$work" -c "$work/nginx.conf"
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/small" && break; sleep 0.1; done
base="http://127.0.0.1:$port"

runs=${MJ_RUNS:-3}
sections=${MJ_SECTIONS:-abcdefg}
want() { [[ $sections == *$1* ]]; }
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# run NAME BYTES CMD...: runs CMD $runs times, prints one row of medians and remembers our wall time for the
# ratios. A run that did not write every byte is counted and reported.
ours=0
run() {
    local name=$1 bytes=$2; shift 2
    : > "$work/times"
    local short=0
    for _ in $(seq "$runs"); do
        rm -f "$work/out/"*
        /usr/bin/time -o "$work/time" -f "%e %U %S %M" "$@" >/dev/null 2>&1 || true
        cat "$work/time" >> "$work/times"
        got=$(find "$work/out" -type f ! -name '*.part' ! -name '*.aria2' ! -name '*.st' -printf '%s\n' | sort -n | tail -1)
        [ "${got:-0}" -eq "$bytes" ] || short=$((short + 1))
    done
    wall=$(awk '{print $1}' "$work/times" | median)
    user=$(awk '{print $2}' "$work/times" | median)
    sys=$(awk '{print $3}' "$work/times" | median)
    rss=$(awk '{print $4}' "$work/times" | median)
    local mibs ratio=""
    mibs=$(awk -v b="$bytes" -v w="$wall" 'BEGIN {printf "%.1f", (w > 0 ? b / w / 1048576 : 0)}')
    if [[ $name == mijutong* ]]; then ours=$wall; else ratio=$(awk -v a="$wall" -v b="$ours" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'); fi
    printf '  %-28s %7.2f s %8s MiB/s %6.2f s CPU %7d KiB  %s%s\n' "$name" "$wall" "$mibs" \
        "$(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}')" "$rss" "${ratio:+peer/ours $ratio}" \
        "$([ "$short" -eq 0 ] || echo "  INCOMPLETE in $short of $runs runs")"
}

if want a; then
echo "(a) 64 MiB, no speed limit"
for n in 1 6 16; do
    run "mijutong $n" $((64 << 20)) build/mj_dlbench "$base/big" "$work/out/big" "$n" 0
    [ "$n" -eq 1 ] && run "curl -o" $((64 << 20)) curl -s -o "$work/out/big" "$base/big"
    run "aria2c -x$n -s$n -k1M" $((64 << 20)) aria2c -q -x"$n" -s"$n" -k1M -d "$work/out" -o big "$base/big"
done
fi
if want b; then
echo "(b) 16 MiB, 200 KB/s per connection"
for n in 6 16 60; do
    run "mijutong $n" $((16 << 20)) build/mj_dlbench "$base/limited/mid" "$work/out/mid" "$n" 0
    a=$(( n > 16 ? 16 : n ))
    run "aria2c -x$a -s$a -k1M" $((16 << 20)) aria2c -q -x"$a" -s"$a" -k1M -d "$work/out" -o mid "$base/limited/mid"
    run "axel -n $n" $((16 << 20)) axel -q -n "$n" -o "$work/out/mid" "$base/limited/mid"
done
fi
if want c; then
echo "(c) paced mode (2 MiB; 16 MiB for 120 connections): measured against the cap of connections x 20480 B/s"
for n in 6 20 120; do
    file=small
    [ "$n" -gt 20 ] && file=mid
    : > "$work/paced"
    for _ in $(seq "$runs"); do
        rm -f "$work/out/"*
        build/mj_dlbench "$base/$file" "$work/out/$file" "$n" 999999999 >> "$work/paced"
    done
    wall=$(awk '{print $1}' "$work/paced" | median)
    written=$(awk '{print $2}' "$work/paced" | median)
    awk -v n="$n" -v w="$wall" -v b="$written" 'BEGIN {
        cap = n * 20480; got = b / w;
        printf "  mijutong %-4d %7.2f s  %8.0f B/s  cap %8d B/s  measured/cap %.2f\n", n, w, got, cap, got / cap }'
done
fi
if want d; then
echo "(d) 16 MiB, 200 KB/s per connection, at most 8 connections from one address (503 beyond)"
bound=$(awk 'BEGIN {printf "%.2f", 16 * 1048576 / (8 * 204800)}')
echo "  8 connections' bandwidth needs $bound s; the target is at most 1.1 x that for 60 and 200 connections"
for n in 6 60 200; do
    run "mijutong $n" $((16 << 20)) build/mj_dlbench "$base/perip/mid" "$work/out/mid" "$n" 0
    awk -v w="$wall" -v b="$bound" 'BEGIN {printf "    ours / bound %.2f\n", w / b}'
done
run "aria2c -x16 -s16 -k1M" $((16 << 20)) aria2c -q -x16 -s16 -k1M -d "$work/out" -o mid "$base/perip/mid"
run "axel -n 60" $((16 << 20)) axel -q -n 60 -o "$work/out/mid" "$base/perip/mid"
fi
if want e; then
echo "(e) 4 MiB from a server that cuts every reply after 10 KB (target: mijutong 16 within 40 s)"
cut_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 bench/cut_server.py "$work/html" "$cut_port" 10240 &
cut_pid=$!
for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/"$cut_port") 2>/dev/null && break; sleep 0.1; done
cut="http://127.0.0.1:$cut_port"
run "mijutong 16" $((4 << 20)) build/mj_dlbench "$cut/four" "$work/out/four" 16 0
# curl resumes where each cut left off, as a script would run it again.
run "curl -C - until complete" $((4 << 20)) sh -c "until curl -s -C - -o '$work/out/four' '$cut/four'; do :; done"
run "aria2c -x16 -s16 -k1M" $((4 << 20)) aria2c -q -x16 -s16 -k1M --retry-wait=0 -m0 -d "$work/out" -o four "$cut/four"
fi
if want f; then
echo "(f) 1 MiB, one connection at a time at 100 KB/s (target: mijutong 16 within 1.1 x one connection)"
run "mijutong 1" $((1 << 20)) build/mj_dlbench "$base/single/one" "$work/out/one" 1 0
single=$ours
run "mijutong 16" $((1 << 20)) build/mj_dlbench "$base/single/one" "$work/out/one" 16 0
awk -v w="$ours" -v b="$single" 'BEGIN {printf "    16 connections / one connection %.2f\n", w / b}'
run "curl -o" $((1 << 20)) curl -s -o "$work/out/one" "$base/single/one"
run "aria2c -x16 -s16 -k1M" $((1 << 20)) aria2c -q -x16 -s16 -k1M -d "$work/out" -o one "$base/single/one"
fi
if want g; then
echo "(g) the update's check of a signed 30 MiB installer (target: under 5 % of the update's time)"
minisign -G -W -f -p "$work/key.pub" -s "$work/key.sec" >/dev/null
minisign -S -s "$work/key.sec" -m "$work/html/setup.exe" -x "$work/setup.exe.minisig" >/dev/null
: > "$work/paced"
for _ in $(seq "$runs"); do
    rm -f "$work/out/"*
    build/mj_dlbench "$base/setup.exe" "$work/out/setup.exe" 200 999999999 >> "$work/paced"
done
download=$(awk '{print $1}' "$work/paced" | median)
check=$(build/mj_verifybench "$work/html/setup.exe" "$work/setup.exe.minisig" "$work/key.pub" "$((runs * 2 + 1))")
: > "$work/peer"
for _ in $(seq "$((runs * 2 + 1))"); do
    /usr/bin/time -o "$work/time" -f "%e" minisign -V -q -p "$work/key.pub" -m "$work/html/setup.exe" \
        -x "$work/setup.exe.minisig" >/dev/null 2>&1
    cat "$work/time" >> "$work/peer"
done
peer=$(median < "$work/peer")
awk -v d="$download" -v c="$check" -v p="$peer" 'BEGIN {
    printf "  the update downloads it (paced, 200 connections)  %7.2f s\n", d
    printf "  the check: verification and two digests            %7.3f s  = %.2f %% of the download\n", c, 100 * c / d
    printf "  minisign -V, the peer (verification only)          %7.3f s  peer/ours %.2f\n", p, p / c }'
fi
