"""Checks that a file is a 64-bit Mach-O program for the given processor; on
failure, says what the file is instead.

usage: macho.py FILE x86_64|arm64
"""
import struct
import sys

MAGIC_64 = 0xFEEDFACF
MH_EXECUTE = 2
PROCESSORI = {"x86_64": 0x01000007, "arm64": 0x0100000C}  # CPU_TYPE_*, with CPU_ARCH_ABI64


def main():
    percorso, processore = sys.argv[1], sys.argv[2]
    with open(percorso, "rb") as f:
        testa = f.read(16)
    if len(testa) == 16:
        magic, cpu, _, tipo = struct.unpack("<IiiI", testa)
        if (magic, cpu, tipo) == (MAGIC_64, PROCESSORI[processore], MH_EXECUTE):
            print("%s: 64-bit Mach-O program for %s" % (percorso, processore))
            return
    sys.exit("%s is not a 64-bit Mach-O program for %s: its first bytes are [%s]"
             % (percorso, processore, testa.hex(" ")))


if __name__ == "__main__":
    main()
