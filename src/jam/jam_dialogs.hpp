// JamDialogs: the two JAM/STAPL dialogs as the runner sees them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tapsmith::jam {

// Implemented by the Qt window (jam_action_form and jam_action_request_form), by tapsmith-cli
// and by the tests. Both members are called on the thread that runs do_jam_file and hold the
// run until the operator has answered; neither may call back into the runner.
// A procedure of an action that the operator may switch: an OPTIONAL one runs only when switched
// on, a RECOMMENDED one unless switched off.
struct ProcedureSwitch {
    std::string name;
    bool recommended = false;  // RECOMMENDED; else OPTIONAL
    bool on = false;           // as it will run
};

class JamDialogs {
public:
    virtual ~JamDialogs() = default;

    // For a player that takes procedure switches: before choose_action, the switchable
    // procedures of each action, in the order of choose_action's names, with `on` as the run's
    // options set them. A front end that shows them lets the operator change them for the action
    // chosen. The default shows none.
    virtual void offer_procedures(const std::vector<std::vector<ProcedureSwitch>>& per_action) {
        static_cast<void>(per_action);
    }
    // After choose_action returned an index: that action's switches as the operator left them,
    // or nothing to keep them as offered (the default).
    virtual std::optional<std::vector<ProcedureSwitch>> chosen_procedures() { return std::nullopt; }

    // The action choice dialog "JAM / STAPL ACTIONS ...", shown when a file has two or more
    // action lines. `names` holds the action names in file order (duplicates and empty names
    // included); the first is selected when the dialog opens. Returns the index of the name
    // chosen with OK, or nothing for Cancel. An index outside `names` counts as Cancel.
    virtual std::optional<std::size_t> choose_action(const std::vector<std::string>& names) = 0;

    // The action request dialog "JAM / STAPL ACTION REQUEST", shown when a file has no action
    // line. Returns the text of the edit box on OK (possibly empty), or nothing for Cancel.
    // The implementer keeps the edit box's text from one use to the next.
    virtual std::optional<std::string> request_action() = 0;
};

}  // namespace tapsmith::jam
