// Loaded with LD_PRELOAD into the program under test, so that closing
// standard output fails as it may on NFS, where a write can fail only then:
// descriptor 1 is closed, as Linux does even when it reports an error, and
// the call fails with EIO, or with the code that DIZIONARIO_ERRORE gives.

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>

#include "presente.h"

extern "C" int close(int fd)
{
	static auto originale = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
	int esito = originale(fd);
	if (fd != 1 || esito < 0)
		return esito;
	const char* codice = std::getenv("DIZIONARIO_ERRORE");
	errno = codice ? std::atoi(codice) : EIO;
	return -1;
}
