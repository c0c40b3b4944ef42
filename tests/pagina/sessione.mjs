// A case's view of the page: the driver's tab, what the case has typed so
// far, so that it waits for the prompt each line answers, and checks that
// throw a Visto with what they saw.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { E, PROMPT, SCHERMO, SEL, STATO, RIGA_DI_STATO, T, Visto } from "./comune.mjs";
import { ATTESA } from "../navigatori.mjs";

const dorme = ms => new Promise(fatto => setTimeout(fatto, ms));
// Milliseconds of a still screen after which what a case waits for cannot
// come (a program at work writes sooner, the slowest case's compile
// included, 3 s), and between the two looks that must both see it so.
const FERMO = 5000, FERMO_RIPRESO = 300;
// The run has ended: nothing it would write can come.
const FINITA = `/^[0-9]+$/.test(${STATO} ?? "")`;

// Where two texts first differ, and around it.
function differenza(atteso, visto) {
	let i = 0;
	while (i < atteso.length && i < visto.length && atteso[i] === visto[i])
		i++;
	return `first difference at character ${i}: ${atteso.length} expected, ${visto.length} shown\n` +
		`  expected ${JSON.stringify(atteso.slice(Math.max(0, i - 40), i + 60))}\n` +
		`  shown    ${JSON.stringify(visto.slice(Math.max(0, i - 40), i + 60))}`;
}

export class Sessione {
	constructor(scheda, server) {
		this.s = scheda;
		this.server = server;
		this.dopo = -1;
		this.aperti = [];
		this.prove = 0;
	}

	// The page from the server, by name, or from disk, by path.
	async apri(nome = "dizionario.html") {
		this.url = nome.startsWith("/") ? pathToFileURL(nome).href : this.server.url + nome;
		this.aperti.push(this.url);
		await this.s.apri(this.url);
	}

	valuta(espressione) {
		return this.s.valuta(espressione);
	}

	// Whether `condizione`, an expression in the page, comes true in time;
	// false at once where `impossibile`, another, holds at two looks
	// FERMO_RIPRESO apart.
	async aspetta(condizione, attesa = ATTESA, impossibile = "false") {
		let da = null;
		const sonda = `[!!(${condizione}), !!(${impossibile})]`;
		for (const fine = Date.now() + attesa; Date.now() < fine; await dorme(50)) {
			const [vero, invano] = await this.valuta(sonda);
			if (vero)
				return true;
			da = invano ? da ?? Date.now() : null;
			if (da !== null && Date.now() - da >= FERMO_RIPRESO)
				return false;
		}
		return false;
	}

	// `condizione` comes true in time, or the case fails with `cosa`: a
	// text, or a function that says what is seen then.
	async attendi(condizione, cosa, attesa = ATTESA) {
		if (!await this.aspetta(condizione, attesa))
			throw new Visto(typeof cosa === "function" ? await cosa() : cosa);
	}

	schermo() {
		return this.valuta(SCHERMO);
	}

	// The program waits at a prompt that came after what was last typed.
	async alPrompt() {
		const condizione = `!${E.riga}.disabled && ${SCHERMO}.length > ${this.dopo} && ` +
			JSON.stringify(PROMPT) + `.some(p => ${SCHERMO}.endsWith(p))`;
		if (!await this.aspetta(condizione, ATTESA, FINITA))
			throw new Visto("no prompt to answer: the screen ends " + JSON.stringify((await this.schermo()).slice(-200)) +
				", status " + JSON.stringify(await this.valuta(STATO)) + ", the box " +
				(await this.valuta(`${E.riga}.disabled`) ? "disabled" : "enabled"));
	}

	// Types a line at the prompt and Enter; or, with `invio` false, only the
	// text.  The box has the focus, as a user's typing has.
	async riga(testo, invio = true) {
		await this.alPrompt();
		const prima = (await this.schermo()).length;
		await this.valuta(`${E.riga}.focus()`);
		if (testo)
			await this.s.scrivi(testo);
		if (invio)
			await this.s.tasto("Invio");
		// What comes next answers the prompt after this echo; where nothing
		// was typed, it is the prompt already there.
		this.dopo = testo || invio ? prima + testo.length + (invio ? 1 : 0) : prima - 1;
	}

	// The screen comes to be `atteso`, or the case fails: at the latest
	// after ATTESA, and as soon as it cannot come, the screen unchanged by
	// the page's clock for 0.3 s once the run has ended, FERMO while it goes
	// on (seen so at two looks, lest a tab not scheduled for a while look
	// still).
	async schermoÈ(atteso, cosa = "the screen") {
		const fermo = `(() => {
			const ora = performance.now(), testo = ${SCHERMO}, q = window.quiete ??= {};
			if (testo !== q.testo || q.prova !== ${++this.prove})
				Object.assign(q, { testo, da: ora, prova: ${this.prove} });
			return ora - q.da >= (${FINITA} ? ${FERMO_RIPRESO} : ${FERMO});
		})()`;
		if (!await this.aspetta(`${SCHERMO} === ${JSON.stringify(atteso)}`, ATTESA, fermo)) {
			const secondi = await this.valuta("((performance.now() - window.quiete.da) / 1000).toFixed(1)");
			throw new Visto(`${cosa} shows, unchanged for ${secondi} s: ` + differenza(atteso, await this.schermo()));
		}
	}

	async vale(espressione, atteso, cosa, attesa = 5000) {
		if (!await this.aspetta(`(${espressione}) === ${JSON.stringify(atteso)}`, attesa))
			throw new Visto(`${cosa}: ${JSON.stringify(await this.valuta(espressione))}, not ${JSON.stringify(atteso)}`);
	}

	// `dopo`: what the status line says after the status, a regular
	// expression's text; `attesa`, how long the run may take to end.
	async finita(codice, dopo = "", attesa = 5000) {
		await this.vale(STATO, String(codice), "the run's status", attesa);
		const riga = T.PAGINA_TERMINATA.replace("%d", codice).replace(/[.()]/g, "\\$&") + (dopo && " " + dopo);
		await this.vale(`/^${riga}$/.test(${RIGA_DI_STATO}) || ${RIGA_DI_STATO}`, true, "the status line");
	}

	// A list of the user's own, written to a file and given to the picker;
	// the file stays until the case ends.  What comes next waits for what
	// the program does with it, or is typed at once: the page must hand the
	// list over first.
	async elenco(byte, nome = "elenco.txt") {
		this.cartella ??= mkdtempSync(path.join(tmpdir(), "elenco-"));
		const file = path.join(this.cartella, nome);
		writeFileSync(file, byte);
		await this.s.file(SEL.file, file);
	}

	async chiudi() {
		try {
			await this.s?.chiudi();
		} finally {
			if (this.cartella)
				rmSync(this.cartella, { recursive: true, force: true });
		}
	}
}
