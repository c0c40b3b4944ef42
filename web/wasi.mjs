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

const programma = process.argv[2];
const wasi = new WASI({ version: "preview1", args: process.argv.slice(2), returnOnExit: true });
const modulo = await WebAssembly.compile(await readFile(programma));
const istanza = await WebAssembly.instantiate(modulo, wasi.getImportObject());
let stato;
try {
	stato = wasi.start(istanza);
} catch (errore) {
	process.stderr.write(`${programma}: ${errore.message}\n`);
	stato = 134;
}
process.exitCode = stato;
