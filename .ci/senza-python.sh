#!/usr/bin/env bash
# Run by .ci/run in a private mount namespace (unshare --mount): hides every
# Python interpreter behind an empty file that cannot be run, then, in the
# given clone, runs the README's build-and-start command on the example's
# input.  Configuring must say that the tests are left out, and the program's
# dialogue must be the expected bytes; asked for every check, configuring
# must fail instead.
#   senza-python.sh CLONE COMMAND INPUT EXPECTED
set -euo pipefail
clone=$1 avvio=$2 ingresso=$3 atteso=$4

vuoto=$(mktemp)
chmod 644 "$vuoto"
IFS=: read -ra cartelle <<<"$PATH"
for cartella in "${cartelle[@]}" /usr/local/bin /usr/bin /bin /usr/local/sbin /usr/sbin /sbin; do
	for interprete in "$cartella"/python*; do
		[ -f "$interprete" ] && mount --bind "$vuoto" "$(readlink -f "$interprete")"
	done
done
if python3 -c '' 2>/dev/null || python -c '' 2>/dev/null; then
	echo "a Python interpreter still runs: $(command -v python3 python)"
	exit 1
fi

cd "$clone"
uscita=$(mktemp)
env -u DIZIONARIO_PROVE_COMPLETE bash -c "$avvio" <"$ingresso" >"$uscita"
cat "$uscita"
echo
grep -q "The tests are left out: they need Python 3" "$uscita" || { echo "configuring did not say that the tests are left out"; exit 1; }
if ! tail -c "$(wc -c <"$atteso")" "$uscita" | cmp - "$atteso"; then
	echo "the dialogue is not the expected one:"
	diff <(tail -c "$(wc -c <"$atteso")" "$uscita") "$atteso" || true
	exit 1
fi
if DIZIONARIO_PROVE_COMPLETE=1 cmake -S . -B build-completo >"$uscita" 2>&1; then
	echo "with DIZIONARIO_PROVE_COMPLETE=1, configuring without Python succeeded:"
	cat "$uscita"
	exit 1
fi
grep -q "Could NOT find Python3" "$uscita"
echo "without Python: the program builds and runs, the tests are left out; asked for, they fail to configure"
