// The base calls a function the shell defines, declared here rather than in a
// header of the shell: every include points down, the link points up.
namespace planted {
int shellAnswer();
int coreAnswer() { return shellAnswer() + 1; }

// Declared weak, the shell's hook is left undefined as a weak reference
// rather than an ordinary one: still a use of the shell's definition.
[[gnu::weak]] int shellHook();
int coreCallsHook() { return shellHook(); }
} // namespace planted
