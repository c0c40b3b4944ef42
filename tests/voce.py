#!/usr/bin/env python3
"""The speech of tests/lettore.py's screen reader: speech-dispatcher's
generic module runs this once for each line it is to speak, and kills it
where the line is cut off.  It writes down when the line starts, with how
long espeak-ng takes to say it, waits that long, as a voice would, and
writes down that it ended: a line cut off has a start and no end.

usage: voce.py LOG TEXT    (LOG gets a JSON object a line)
"""
import json
import subprocess
import sys
import time

FREQUENZA = 22050  # espeak-ng's samples a second, of two bytes each
INTESTAZIONE = 44  # bytes of a WAV file's header


def scrivi(registro, voce):
    with open(registro, "a", encoding="utf-8") as f:
        f.write(json.dumps(voce, ensure_ascii=False) + "\n")


def durata(testo):
    """Seconds espeak-ng's Italian voice takes to say `testo`."""
    wav = subprocess.run(["espeak-ng", "-v", "it", "--stdout", testo], capture_output=True, check=False).stdout
    return max(0, len(wav) - INTESTAZIONE) / (2 * FREQUENZA)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    registro, testo = sys.argv[1:]
    secondi = durata(testo)
    scrivi(registro, {"inizio": time.time(), "durata": secondi, "testo": testo})
    time.sleep(secondi)
    scrivi(registro, {"fine": time.time(), "testo": testo})


if __name__ == "__main__":
    main()
