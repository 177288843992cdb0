#pragma once

namespace vellicor {

/// The launch's cold-start marker; adopted by the app's application delegate.
class ColdStartMarking {
public:
    virtual ~ColdStartMarking() = default;
    /// Ends and logs the cold-start marker, with whether the first page came
    /// after a sign-in; later calls do nothing.
    virtual void endColdStartKORVAMarker(bool redirectedFromLogin) = 0;
};

/// Ends and logs the application delegate's cold-start marker, for the code
/// that sees the first community page arrive (with whether it came right
/// after a sign-in), and for the site form each time it shows. Only the
/// first call counts; without a delegate that marks the cold start nothing
/// happens. Main thread.
void endApplicationColdStartMarker(bool redirectedFromLogin);

} // namespace vellicor
