// The messages between the page and the program's worker, the one list of
// them: each a plain object, as postMessage copies it, made here and
// nowhere else.  The page's side reads them in esecuzione.js, the worker's
// in programma.js.

// To the worker: the module first and once, then the input, in order.
export const AlProgramma = {
	// The compiled program, a WebAssembly.Module: the run starts.
	modulo: modulo => ({ modulo }),
	// Bytes of input, a Uint8Array whose buffer goes with the message;
	// `segna`, the program is to read them in a read of their own, and what
	// it wrote before that read is sent first.
	byte: (byte, segna = false) => ({ byte, segna }),
	// The end of input, after all that was given before it.
	fine: () => ({ fine: true }),
};

// To the page.  `testi` is what the program wrote since the last message:
// [text, whether it is standard error] pieces, in order, their first cut
// to the scrollback.  Each also carries `letti`, the bytes of input the
// program has read so far (Programma.manda adds it): what the page counts
// as given to the program, and as ahead of it.
export const AllaPagina = {
	// The program writes on.
	scritti: testi => ({ testi }),
	// The program waits for input it has not got.
	attende: testi => ({ testi, attende: true }),
	// The program has less than AVANTI blocks of input left to read.
	ancora: () => ({ testi: [], ancora: true }),
	// The program has ended, with its exit status.
	codice: (testi, codice) => ({ testi, codice }),
	// The module cannot be instantiated here, and why.
	nonParte: errore => ({ nonParte: String(errore) }),
};
