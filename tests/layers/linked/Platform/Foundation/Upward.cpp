// The platform's base calls up into its SDKs, and into the app.
namespace planted {
int sdkAnswer();
int coreAnswer();
int foundationAnswer() { return sdkAnswer() + coreAnswer(); }
} // namespace planted
