// The page's own texts, in Italian as the program's are; the tests read
// them from tests/comune.py, which spells them out again.

export const NON_PARTE = "Il programma non si avvia: questo browser non ha potuto eseguire il suo WebAssembly.";
export const NON_LEGGIBILE = nome => "Impossibile leggere il file «" + nome + "»: non è stato dato al programma.";
export const LETTO_IN_PARTE = (nome, dati, totale) => "Del file «" + nome + "» il programma ha avuto " + dati +
	" byte di " + totale + ", fino alla fine di una riga: il resto non si è potuto leggere.";
export const IN_LETTURA = (nome, dati, totale, righe = 0) =>
	"Lettura del file «" + nome + "»: " + Math.floor(100 * dati / Math.max(totale, 1)) + " %…" +
	(righe ? " Righe battute in attesa: " + righe + "." : "");
export const TERMINATA = codice => "Esecuzione terminata, stato di uscita " + codice + ".";
export const DATO_IN_PARTE = (nome, dati, totale) =>
	"Del file «" + nome + "» il programma ha avuto " + dati + " byte di " + totale + ".";
export const NON_UTF8 = nome => "Il file «" + nome + "» non è in UTF-8: il programma lo ha avuto così com'è, " +
	"ma le sue parole accentate non corrisponderanno a quelle scritte qui.";
export const SALVATA = "dizionario-sessione.txt";  // the name a saved session is offered under
export const NUOVA = "— Nuova esecuzione —";
export const IN_CORSO = "Il programma sta ancora girando: uscendo, la sessione va persa.";
export const TAGLIATA = (tenuti, dati) =>
	"La casella tiene solo " + tenuti + " dei " + dati + " caratteri incollati: la riga è tagliata.";
