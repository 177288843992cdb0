// The base calls a function the shell defines, declared here rather than in a
// header of the shell: every include points down, the link points up.
namespace planted {
int shellAnswer();
int coreAnswer() { return shellAnswer() + 1; }
} // namespace planted
