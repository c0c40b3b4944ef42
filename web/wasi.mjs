// Runs a WASI program under node: node --no-warnings web/wasi.mjs PROGRAM.wasm
// Standard input, output and error are this process's own, and the exit
// status is the program's; a program that traps ends with 134, as an abort.
import { readFile } from "node:fs/promises";
import process from "node:process";
import v8 from "node:v8";
import { WASI } from "node:wasi";

// node 20's V8 can crash in a garbage collection that a large memory.grow
// starts while it marks incrementally (a 64 MiB word is enough).
v8.setFlagsFromString("--no-incremental-marking");

// node 20's WASI calls, handed to the module as they are, are called from
// it directly, without JavaScript between; so called, after the program's
// memory has grown to some hundreds of MiB, node ends by SIGSEGV or SIGBUS
// with a broken stack (a 30 MB list is enough, after the whole output was
// written).  Called through a function of this script's, the same run ends
// well.
function attraverso(chiamate) {
	return Object.fromEntries(Object.entries(chiamate).map(([nome, f]) => [nome, (...argomenti) => f(...argomenti)]));
}

const programma = process.argv[2];
const wasi = new WASI({ version: "preview1", args: process.argv.slice(2), returnOnExit: true });
const importazioni = wasi.getImportObject();
importazioni.wasi_snapshot_preview1 = attraverso(importazioni.wasi_snapshot_preview1);
const modulo = await WebAssembly.compile(await readFile(programma));
const istanza = await WebAssembly.instantiate(modulo, importazioni);
let stato;
try {
	stato = wasi.start(istanza);
} catch (errore) {
	process.stderr.write(`${programma}: ${errore.message}\n`);
	stato = 134;
}
process.exitCode = stato;
