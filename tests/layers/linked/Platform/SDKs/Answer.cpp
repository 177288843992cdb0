// Defines what the platform's base uses from above it.
namespace planted {
int sdkAnswer() { return 42; }
} // namespace planted
