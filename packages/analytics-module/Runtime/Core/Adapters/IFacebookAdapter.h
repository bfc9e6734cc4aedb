#pragma once
// The ads service as the analytics module sees it: FacebookAdapterEnabled when the settings
// enable it for this platform, else FacebookAdapterDisabled. It receives no events. Main thread.

namespace TModules::Analytics {

class IFacebookAdapter {
public:
    virtual ~IFacebookAdapter() = default;
    /// Once, at start-up, after SetCollectAdvertiserID.
    virtual void Initialize() = 0;
    /// Whether the client may collect the advertiser id; the module passes the advertising-id
    /// provider's isTrackingAllowed, once, before Initialize.
    virtual void SetCollectAdvertiserID(bool collect) = 0;
    /// Blocks until what the client was handed (its start) is in its durable store; false when a
    /// write failed.
    virtual bool Flush() { return true; }
};

}  // namespace TModules::Analytics
