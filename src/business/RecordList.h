// The list window that drives a record class through its buttons, as the class calls it back
// (the list windows implement it; every operation is optional).
#pragma once

#include "platform/vb/Variant.h"

#include <QString>

namespace fo::business {

class RecordList {
public:
    virtual ~RecordList() = default;
    // The key of the current row, Null when there is none.
    virtual vb::Variant GetID() { return vb::Variant::null(); }
    virtual void MajListe() { }
    virtual void MajLigne() { }
    virtual void MovePrevious() { }
    virtual void MoveNext() { }
    virtual void MoveFirst() { }
    // Rows marked by the user.
    virtual int NbrSelect() { return 0; }
    // Deletes the current row of the list; 0 when done, the list then stands on the next marked row.
    virtual int Delete() { return 1; }
    virtual void SynchroAff(bool on) { (void)on; }
    virtual void PrintList() { }
    // The confirmation of an action on the list's rows (action "suppression", the noun and its
    // gender); false when the user declines.
    virtual bool ConfirmListAction(const QString& action, const QString& noun, bool masculine)
    {
        (void)action;
        (void)noun;
        (void)masculine;
        return true;
    }
};

} // namespace fo::business
