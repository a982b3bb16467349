#pragma once
// A button that opens the web address written in its own text (the consent window's privacy
// link). The address goes through the platform browser, which opens only http(s) addresses.

#include "platform/core/Component.h"
#include "platform/core/Events.h"

namespace kl {

class URLButton final : public Behaviour {
public:
    void OnEnable() override;
    void OnDisable() override;
    /// Opens the text's address; false when there is none or the browser refused it.
    bool Open() const;

private:
    ListenerId listener_ = 0;
};

}  // namespace kl
