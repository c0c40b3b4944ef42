// One run, on the page's side: the worker that runs the program, and the
// input in the order the user gave it, a queue of places.  A chosen file
// holds its place while it is given, a block at a time, never more than
// AVANTI blocks ahead of what the program has read (each message of the
// worker says how much that is), and what is typed meanwhile waits behind
// it.  A run knows nothing of the page: it tells its listener what
// happened (the list below).  What is typed is echoed when the program
// reads it: at once, or, where input it has not read comes first (a list
// being loaded), after what that input made it write, at the prompt it
// answers, as a transcript shows it.
import { AVANTI, BLOCCO_FILE, INTERROTTA } from "./limiti.js";
import { AlProgramma } from "./messaggi.js";
import { DATO_IN_PARTE } from "./testi.js";

// A run's states, in the order it goes through them.  A run stopped, or
// unable to start, before its program runs goes straight to STATO_TERMINATA,
// and no program starts after.
export const STATO_NON_AVVIATA = "non avviata";
export const STATO_IN_CORSO = "in corso";
export const STATO_TERMINATA = "terminata";

// What a run tells its listener, each a method the listener has:
//   scritto(testo, errore)      the program wrote `testo`, to standard error or not
//   eco(testo)                  the user's `testo` is to be echoed, its turn come
//   attende()                   the program waits for input, and has read all it was given
//   inLettura(nome, letti, tot, righe)  the program has read `letti` bytes of the
//                               file `nome`, of `tot`; `righe` typed lines wait behind it
//   fileDato()                  the program has read the file, all of it
//   fileIlleggibile(nome, dati, tot)  the file `nome` could not be read past
//                               `dati` bytes, of `tot`: the program has read those
//   nonUtf8(nome)               the file `nome`, read, was not UTF-8 (said once, at its end)
//   nonParte(errore)            the program cannot start here
//   terminata(codice, parziale) the run has ended, with the exit status and,
//                               where a file was cut short, how much was given
// A run of this many NUL bytes ends a block that WebKitGTK made up: it
// reads a file that shrank while read as NULs up to its first size.  No
// word list ends so, in any encoding.
const NUL_FINALI = 4096;

// `byte` without the run of NULs at its end, where it is NUL_FINALI long
// or the whole block.
export function senzaNulFinali(byte) {
	let fine = byte.length;
	while (fine > 0 && byte[fine - 1] === 0)
		fine--;
	return fine === byte.length || (byte.length - fine < NUL_FINALI && fine > 0) ? byte : byte.subarray(0, fine);
}

// Where the bytes to give of `byte` end: after its last line break, so
// that a file cut short leaves no word cut in two; all of it at the file's
// end, or where a line is longer than a block.
export function fineDelleRighe(byte, ultimo) {
	const dopo = byte.lastIndexOf(10) + 1;
	return ultimo || (!dopo && byte.length >= BLOCCO_FILE) ? byte.length : dopo;
}

export class Esecuzione {
	// `nuovoLavoratore` makes the worker, `ascolto` is the listener.
	constructor(nuovoLavoratore, ascolto) {
		this.nuovoLavoratore = nuovoLavoratore;
		this.ascolto = ascolto;
		this.stato = STATO_NON_AVVIATA;
		this.coda = [];  // [{ byte } | { file, dati } | { fine }]
		this.finito = false;  // the input has ended
		this.inviato = false;  // the user gave the program something
		this.dati = 0;  // bytes handed to the worker
		this.letti = 0;  // bytes the program has read of them
		this.echi = [];  // [where in what the worker is handed it starts, typed text], its echo held back
		this.attende = false;  // the program waits, having read all it was handed
		this.file = null;  // the file given or being given, until the program has read it
		this.inLetturaOra = false;  // a block of a file is being read
		this.lavoratore = null;
	}

	get terminata() {
		return this.stato === STATO_TERMINATA;
	}

	// The program, once `modulo` (a promise of it) is compiled, unless the
	// run has ended meanwhile; the worker, made from this script, gets the
	// module first, then the input.
	async avvia(modulo) {
		let compilato;
		try {
			compilato = await modulo;
		} catch (errore) {
			this.nonParte(errore);
			return;
		}
		if (this.terminata)
			return;
		this.stato = STATO_IN_CORSO;
		this.lavoratore = this.nuovoLavoratore();
		this.lavoratore.onmessage = ({ data }) => this.dalLavoratore(data);
		this.lavoratore.onerror = evento => {
			evento.preventDefault();
			this.nonParte(evento.message);
		};
		this.lavoratore.postMessage(AlProgramma.modulo(compilato));
		this.avanza();
	}

	// Bytes typed, with `eco` their text, or a list; nothing to give is not
	// given, since a read of 0 bytes is the end of input.
	dai(byte, eco = "") {
		if (!byte.length || this.finito)
			return;
		this.inviato = true;
		const dietro = Boolean(eco) && (this.coda.length > 0 || this.avanti() > 0);
		if (eco && !dietro)
			this.ascolto.eco(eco);
		this.coda.push({ byte, eco: dietro ? eco : "" });
		this.avanza();
		if (dietro)
			this.seguiFile();
	}

	scegli(file) {
		if (!file.size || this.finito)
			return;
		this.inviato = true;
		// Read of it, given of it (whole lines), the bytes read and not yet
		// given, where it starts in what the worker is given, and whether
		// it could not be read to its end.
		this.file = { file, letto: 0, dati: 0, resto: null, inizio: null, rotto: false, utf8: new TextDecoder("utf-8", { fatal: true }) };
		this.coda.push(this.file);
		this.ascolto.inLettura(file.name, 0, file.size);
		this.avanza();
	}

	fileInCoda() {
		return this.coda.some(posto => posto.file);
	}

	// The end of input comes after everything in the queue.
	chiudi() {
		if (this.finito)
			return;
		this.finito = true;
		this.coda.push({ fine: true });
		this.avanza();
	}

	// Hands the program what can go: everything up to a file, and the
	// file's next block while the program is less than AVANTI blocks
	// behind what it was handed.
	avanza() {
		if (this.stato !== STATO_IN_CORSO)
			return;
		while (this.coda.length && !this.coda[0].file) {
			const posto = this.coda.shift();
			if (posto.byte)
				this.consegna(posto.byte, posto.eco);
			else
				this.lavoratore.postMessage(AlProgramma.fine());
		}
		if (this.coda.length && !this.inLetturaOra && this.avanti() < AVANTI * BLOCCO_FILE)
			this.dalFile(this.coda[0]);
	}

	// Bytes handed to the program, which it has not read yet.
	avanti() {
		return this.dati - this.letti;
	}

	// Typed bytes whose echo is held are marked: the worker reads them in a
	// read of their own, and sends what the program wrote before it.
	consegna(byte, eco = "") {
		if (eco)
			this.echi.push([this.dati, eco]);
		this.attende = false;
		this.dati += byte.length;
		this.lavoratore.postMessage(AlProgramma.byte(byte, Boolean(eco)), [byte.buffer]);
	}

	// The next block of a file: its bytes, or null where it cannot be read.
	blocco(posto) {
		return posto.file.slice(posto.letto, posto.letto + BLOCCO_FILE).arrayBuffer()
			.then(letti => new Uint8Array(letti), errore => { console.error(errore); return null; });
	}

	// A block of the file; the next is read meanwhile, so that the
	// program waits for no read of the page's.
	async dalFile(posto) {
		posto.inizio ??= this.dati;
		this.inLetturaOra = true;
		const byte = await (posto.prossimo ?? this.blocco(posto));
		posto.prossimo = null;
		this.inLetturaOra = false;
		if (this.terminata)
			return;
		if (byte)
			this.daiBlocco(posto, byte);
		else
			this.rotto(posto);
		this.seguiFile();
		// A program already waiting for it hears at once of a file it will get no more of.
		if (this.attende && this.file?.rotto && !this.fileInCoda())
			this.finitoFile();
		this.avanza();
	}

	// A block read.  One shorter than the file's size says, or ending in
	// made-up NULs, is a file that shrank since it was chosen (Firefox's
	// and WebKitGTK's way; Chromium refuses the read): its whole lines are
	// given, and the file is through.
	daiBlocco(posto, letto) {
		const atteso = Math.min(BLOCCO_FILE, posto.file.size - posto.letto), byte = senzaNulFinali(letto);
		this.codifica(posto, byte);
		posto.letto += letto.length;
		const intero = byte.length === atteso, ultimo = intero && posto.letto >= posto.file.size;
		const fine = fineDelleRighe(byte, ultimo);
		// The line the block before held back goes just ahead of the rest of
		// it, as a piece of its own: the program reads one stream, and no
		// block is copied to join them.
		if (fine) {
			const resto = posto.resto;
			posto.resto = fine < byte.length ? byte.slice(fine) : null;
			for (const pezzo of resto ? [resto, byte.subarray(0, fine)] : [byte.subarray(0, fine)]) {
				posto.dati += pezzo.length;
				this.consegna(pezzo);
			}
		}
		if (!intero)
			this.rotto(posto);
		else if (ultimo)
			this.coda.shift();
		else
			posto.prossimo = this.blocco(posto);
	}

	// Whether the file is UTF-8, which the program's words typed here are:
	// a block that does not decode, or a UTF-16 mark at its start, says no,
	// and it is not looked at again.  It is given as it is all the same.
	codifica(posto, byte) {
		if (!posto.utf8)
			return;
		try {
			if (!posto.letto && byte.length >= 2 && ((byte[0] === 0xff && byte[1] === 0xfe) || (byte[0] === 0xfe && byte[1] === 0xff)))
				throw new TypeError("UTF-16");
			posto.utf8.decode(byte, { stream: true });
		} catch {
			posto.utf8 = null;
		}
	}

	// The file cannot be read on: what was read past its last whole line
	// is not given, and the program is told nothing more of it.
	rotto(posto) {
		this.coda.shift();
		posto.resto = null;
		posto.rotto = true;
	}

	// Bytes of the file the program has read: of those it was given.
	lettiDelFile(posto) {
		return posto.inizio === null ? 0 : Math.min(posto.dati, Math.max(0, this.letti - posto.inizio));
	}

	// How far the program has read in the file, which the listener hears.
	seguiFile() {
		if (this.file)
			this.ascolto.inLettura(this.file.file.name, this.lettiDelFile(this.file), this.file.file.size, this.righeInAttesa());
	}

	// Typed lines that wait for the program to come to them.
	righeInAttesa() {
		const testi = [...this.echi.map(([, eco]) => eco), ...this.coda.map(posto => posto.eco ?? "")];
		return testi.join("").split("\n").length - 1;
	}

	// Once the program waits having read all the file it was given, the
	// listener hears that it is through: whole, or as far as it could be
	// read.  Said then, the notice comes after what the list wrote.
	finitoFile() {
		const posto = this.file;
		this.file = null;
		if (posto.rotto)
			this.ascolto.fileIlleggibile(posto.file.name, posto.dati, posto.file.size);
		else
			this.ascolto.fileDato();
		if (!posto.utf8)
			this.ascolto.nonUtf8(posto.file.name);
	}

	// What the worker says: what the program wrote, and that it waits for
	// input, or has ended (messaggi.js).
	dalLavoratore(dati) {
		if (this.terminata)
			return;
		if (dati.nonParte) {
			this.nonParte(dati.nonParte);
			return;
		}
		this.letti = dati.letti;
		// A message sent after the program read into typed bytes: their
		// echo comes before what it wrote.
		while (this.echi.length && this.letti > this.echi[0][0])
			this.ascolto.eco(this.echi.shift()[1]);
		for (const [testo, errore] of dati.testi)
			this.ascolto.scritto(testo, errore);
		// A wait with input on its way, or a file still to read, is a pause
		// between blocks: the program waits at a prompt only once it has
		// read all there is.
		this.seguiFile();
		this.attende = Boolean(dati.attende) && !this.avanti();
		if (this.attende && !this.fileInCoda()) {
			if (this.file)
				this.finitoFile();
			this.ascolto.attende();
		}
		this.avanza();
		if ("codice" in dati)
			this.termina(dati.codice);
	}

	// Ctrl-C, or the button: the run ends at once, with what it wrote so
	// far, whether or not its program has started.
	ferma() {
		this.termina(INTERROTTA);
	}

	// The run ends.  A file cut short by the end of the run (memory run out,
	// say, or Ctrl-C) is named, with how much of it the program had read.
	termina(codice) {
		if (this.terminata)
			return;
		const posto = this.file, letti = posto && this.lettiDelFile(posto);
		const parziale = posto && letti < posto.file.size ? DATO_IN_PARTE(posto.file.name, letti, posto.file.size) : "";
		this.chiusa();
		this.ascolto.terminata(codice, parziale);
	}

	// A run that cannot start takes no input: there is no program to give it to.
	nonParte(errore) {
		if (this.terminata)
			return;
		this.chiusa();
		this.ascolto.nonParte(errore);
	}

	chiusa() {
		this.lavoratore?.terminate();
		this.stato = STATO_TERMINATA;
		this.finito = true;
		this.coda = [];
	}
}
