// The service program as the console's child: started at start-up (after the optional pre-start
// program), stopped at exit. The console signals only its own live child: the id is checked with
// a non-blocking wait first, and a child that has ended is collected, never signalled.
#pragma once
#include <string>
#include <vector>

class BGEncMan {
public:
    // The child's process id; 0 when none was started.
    int pid = 0;

    // Starts MAC_ENC_DIRNAME/MAC_ENC_FNAME with the words of MAC_ENC_PARAMS in the bundle's
    // resources folder, standard output in MAC_ENC_FILE4STDOUT when set. Does not wait.
    void startbgenc();
    // Optionally "quit" and a wait of up to 11 x 500 ms, then the signal (bg_enc_kill_signal, or
    // the terminate signal after delay-before-kill-encoder ms), and the child is collected.
    // The argument is not used; pid stays as it was.
    void stopbgenc(bool);

    // The argument vector: the path, then at most 37 words of the text cut at single blanks
    // (empty pieces skipped).
    static std::vector<std::string> split_enc_param(const std::string& path, const std::string& params);

    // Sends sig to the child while it lives; -1 (nothing sent) once it has ended.
    int signalChild(int sig);
    // True once the child has ended and been collected.
    bool collected();

private:
    // 1 running, 0 ended (collected now or before), -1 the wait failed.
    int poll();

    bool collected_ = true;
};

extern BGEncMan bgenc;
// The argument vector of the last start.
extern std::vector<std::string> enc_param;

// The service file of MAC_ENC_VER: 5 the ZOLT5 program, anything else the ZOLT3 one (and the
// version becomes 3 when it was neither).
void _setBgEncParams();

// The program named by exe-pre-start (beside the console's executable), run without arguments
// and waited for: 0 nothing configured, -2 missing, -3 not executable, -1 not started, else its
// exit status.
int preStartExec();
