#pragma once
// A component that writes every hook it receives into a shared log, for order tests.

#include <string>
#include <vector>

#include "platform/core/Engine.h"

namespace kl::test {

using Journal = std::vector<std::string>;

class Recorder : public Behaviour {
public:
    Recorder(Journal* j, std::string l, int executionOrder = 0)
        : journal(j), label(std::move(l)), order(executionOrder) {}

    Journal* journal = nullptr;
    std::string label;
    int order = 0;

    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    int ExecutionOrder() const override { return order; }

    void Note(const std::string& what) {
        if (journal) journal->push_back(label.empty() ? what : label + "." + what);
    }
};

/// Adds a recorder to a new object; the journal must outlive it.
inline Recorder* MakeRecorder(Journal& journal, const std::string& label, Transform* parent = nullptr,
                              bool active = true, int order = 0) {
    GameObject* go = parent ? GameObject::Create(label, parent) : GameObject::Create(label);
    if (!active) go->SetActive(false);
    return go->AddComponent<Recorder>(&journal, label, order);
}

}  // namespace kl::test
