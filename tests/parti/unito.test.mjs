// The parts joined as web/componi.py joins them into the page: the one
// script runs as the program's worker, where there is no document, and the
// join refuses parts that would not work joined: node --test tests/parti/
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

const WEB = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "web");

// What componi.py says, as JSON: `codice` is Python with `componi` imported.
function componi(codice) {
	const programma = `import json, sys\nsys.path.insert(0, ${JSON.stringify(WEB)})\nimport componi\n${codice}`;
	return JSON.parse(execFileSync(process.env.PYTHON || "python3", ["-c", programma], { encoding: "utf-8" }));
}

test("the joined script runs in a worker, with no document, and takes messages", () => {
	const script = componi("print(json.dumps(componi.script()))");
	const spediti = [];
	const lavoratore = { TextDecoder, performance, console, postMessage: m => spediti.push(m) };
	vm.createContext(lavoratore);
	vm.runInContext(`"use strict";\nconst PROGRAMMA = "", ELENCO = "";\n${script}`, lavoratore);
	assert.equal(typeof lavoratore.onmessage, "function");
	// The module cannot be instantiated: the page is told so.
	lavoratore.onmessage({ data: { modulo: {} } });
	return new Promise(fatto => setTimeout(fatto, 50)).then(() =>
		assert.deepEqual(spediti.map(m => Object.keys(m)), [["nonParte", "letti"]]));
});

test("each part starts on a line naming it, and keeps its line numbers", () => {
	const [script, parti] = componi("print(json.dumps([componi.script(), componi.PARTI]))");
	const righe = script.split("\n");
	for (const parte of parti) {
		const inizio = righe.indexOf("// web/" + parte);
		assert.ok(inizio >= 0, parte);
		const sorgente = componi(`print(json.dumps(componi.testo(${JSON.stringify(parte)})))`).split("\n");
		const riga = sorgente.findIndex(r => r.startsWith("export class") || r.startsWith("export function"));
		if (riga >= 0)
			assert.equal(righe[inizio + 1 + riga], sorgente[riga].replace(/^export /, ""), parte);
	}
});

// Each row: a change to the parts, as Python on `p` ({name: text}), and a
// piece of the problem the join must name.
const GUASTI = [
	["a name of another part used without importing it",
		`p["storia.js"] += "\\nconst x = () => SCHERMO_MASSIMO;"`, "storia.js uses SCHERMO_MASSIMO of limiti.js"],
	["an import from a part after it",
		`p["limiti.js"] = 'import { Storia } from "./storia.js";\\n' + p["limiti.js"]`,
		"limiti.js imports Storia from storia.js, which is not a part before it"],
	["an import of a name not exported",
		`p["storia.js"] = 'import { oltre2 } from "./pezzi.js";\\n' + p["storia.js"]`, "does not export it"],
	["a name declared twice", `p["storia.js"] += "\\nfunction oltre() {}"`, "storia.js declares oltre"],
	["document at the top level", `p["storia.js"] += "\\nconst radice = document.body;"`,
		"storia.js touches document at its top level"],
	["a missing part", `del p["storia.js"]`, "storia.js is listed in PARTI but missing"],
	["a script beside the parts not listed", `p["altro.js"] = ""`, "altro.js is not listed in PARTI"],
];

for (const [nome, cambio, atteso] of GUASTI) {
	test("the join refuses " + nome, () => {
		const problemi = componi(`p = {n: componi.testo(n) for n in componi.PARTI}\n${cambio}\n` +
			"print(json.dumps(componi.controlla(p)))");
		assert.ok(problemi.some(x => x.includes(atteso)), JSON.stringify(problemi));
	});
}

test("the parts as they are join with no problem", () => {
	assert.deepEqual(componi("print(json.dumps(componi.controlla({n: componi.testo(n) for n in componi.PARTI})))"), []);
});
