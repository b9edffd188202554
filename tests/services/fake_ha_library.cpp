// The appliance's high-availability library as the network code asks it,
// for the simulated appliance: placed at "/usr/vexa/vexaha/lib/libvexaha.so",
// it names as heartbeat interface the first word of the fixture file
// "/.vexasim/ha/heartbeat_if" and counts its set-ups in
// "/.vexasim/ha/env_init_calls".
#include <cstdio>
#include <cstring>

extern "C" {

int HAEnvPathInit(void)
{
    FILE *count = fopen("/.vexasim/ha/env_init_calls", "ae");
    if (count) {
        fputs("init\n", count);
        fclose(count);
    }
    return 0;
}

int HAGetHeartbeatIF(char *szIf, int cbIf)
{
    FILE *in = fopen("/.vexasim/ha/heartbeat_if", "re");
    if (!in) {
        return -1;
    }
    char name[64] = "";
    const int got = fscanf(in, "%63s", name);
    fclose(in);
    if (got != 1 || cbIf <= 0 || std::strlen(name) >= static_cast<size_t>(cbIf)) {
        return -1;
    }
    std::strcpy(szIf, name);
    return 0;
}

}
