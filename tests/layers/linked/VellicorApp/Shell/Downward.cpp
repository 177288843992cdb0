// The shell calls down into the base: not reported.
namespace planted {
int coreAnswer();
int shellAnswer() { return 41; }
int shellHook() { return 1; }
int shellCallsDown() { return coreAnswer(); }
} // namespace planted
