#!/usr/bin/env bash
# Fuzzes the program's standard input with AFL++ against an instrumented build
# under AddressSanitizer and UndefinedBehaviorSanitizer, starting from the
# inputs of the dialogue table.  Any crash, hang or sanitizer report is a
# finding; the script lists them and fails.  Run by hand, not in CI.
#
# usage: bash fuzz/esegui.sh [MINUTES]    (15 by default; needs: apt-get install afl++)
set -euo pipefail
cd "$(dirname "$0")/.."

minuti=${1:-15}
dir=build-fuzz
command -v afl-fuzz >/dev/null || { echo "esegui.sh: AFL++ is missing: apt-get install afl++" >&2; exit 2; }

export AFL_USE_ASAN=1 AFL_USE_UBSAN=1
CXX=afl-clang-fast++ cmake -S . -B "$dir" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" >/dev/null

rm -rf "$dir/semi" && mkdir -p "$dir/semi"
python3 - "$dir/semi" <<'PY'
import sys
sys.path.insert(0, "tests")
import dialoghi
n = 0
for riga in dialoghi.CASI:
    if not isinstance(riga, str) and len(riga[1]) <= 4096:
        n += 1
        with open("%s/%03d" % (sys.argv[1], n), "wb") as f:
            f.write(riga[1])
PY

# A leak check at every exit would cut the speed sixfold: the fuzzer runs
# without it, and every input it kept is replayed with it at the end.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:symbolize=0
export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
rm -rf "$dir/risultati"
afl-fuzz -V $((minuti * 60)) -m none -t 2000 -i "$dir/semi" -o "$dir/risultati" -- "$dir/dizionario" \
	> "$dir/afl.log" 2>&1 || { tail -n 30 "$dir/afl.log"; exit 2; }

stato="$dir/risultati/default"
grep -E '^(execs_done|execs_per_sec|corpus_count|saved_crashes|saved_hangs|bitmap_cvg|run_time) ' "$stato/fuzzer_stats"
reperti="$dir/reperti.txt"
find "$stato/crashes" "$stato/hangs" -type f -name 'id:*' > "$reperti"
for f in "$stato"/queue/id:*; do
	ASAN_OPTIONS=detect_leaks=1 "$dir/dizionario" < "$f" > /dev/null 2> "$dir/replay.err" && [ ! -s "$dir/replay.err" ] ||
		echo "$f (replayed with the leak check)" >> "$reperti"
done
echo "replayed $(find "$stato/queue" -maxdepth 1 -name 'id:*' | wc -l) kept inputs with the leak check"
if [ -s "$reperti" ]; then
	echo "findings (reproduce: $dir/dizionario < FILE):"
	cat "$reperti"
	exit 1
fi
echo "no findings"
