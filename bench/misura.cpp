// Runs a command with stdin and stdout on the given files and prints its CPU
// seconds, wall seconds and peak resident bytes.  The benchmark measures
// through this small process because a child forked from a large one starts
// with the parent's resident size as its peak.
//
// usage: misura IN OUT COMMAND...

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
	if (argc < 4) {
		std::fprintf(stderr, "usage: misura IN OUT COMMAND...\n");
		return 2;
	}
	auto inizio = std::chrono::steady_clock::now();
	pid_t figlio = fork();
	if (figlio == 0) {
		int in = open(argv[1], O_RDONLY);
		int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0)
			_exit(126);
		execv(argv[3], argv + 3);
		_exit(127);
	}
	int stato = 0;
	rusage uso{};
	if (figlio < 0 || wait4(figlio, &stato, 0, &uso) < 0) {
		std::perror("misura");
		return 2;
	}
	double parete = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
	double cpu = uso.ru_utime.tv_sec + uso.ru_utime.tv_usec / 1e6 + uso.ru_stime.tv_sec + uso.ru_stime.tv_usec / 1e6;
	std::printf("%d %.6f %.6f %ld\n", WIFEXITED(stato) ? WEXITSTATUS(stato) : 128 + WTERMSIG(stato),
	            cpu, parete, uso.ru_maxrss * 1024L);
	return 0;
}
