// The owner of the customer and supplier payment lists ("LRGLC", "LRGLF"): its buttons, check
// boxes, deletion of the marked payments with their reservations, and unpaid marking.
#pragma once

#include "ClsReg.h"
#include "business/LookupLists.h"

#include <map>
#include <memory>

namespace fo::receivables {

// The owner outlives its list while a window opened from it is still open: the call that waits
// for that window keeps it (made by the list's factory as a shared object).
class PaymentListOwner : public core::ListOwner, public std::enable_shared_from_this<PaymentListOwner> {
public:
    PaymentListOwner();
    ~PaymentListOwner() override;

    void FromQELListe(core::ListWindow& list, const QString& listType, int index) override;

    // Deletes the marked payments (or the current one) once confirmed.
    void SupprimeSelection(core::ListWindow& list);
    // Marks the marked payments (or the current one) unpaid once confirmed.
    void MarqueImpayes(core::ListWindow& list);
    // The filter of the check boxes as they stand ("" when all or none are ticked).
    QString BoxFilter() const;

    ClsReg& payment() { return m_reg; }
    const std::map<int, bool>& boxes() const { return m_boxes; }

private:
    bool reserve(qint32 number, int type);
    void release();
    // The matching button: the spreading window on the selected payment.
    void pointer(core::ListWindow& list, qint32 number);
    // The object the marked rows are worked on: an own one while the entry window holds the
    // owner's payment.
    ClsReg& rowsPayment(std::unique_ptr<ClsReg>& own);
    // Closes the spreading windows open on the object before it is loaded with another payment.
    void closeMatching();

    ClsReg m_reg;
    std::unique_ptr<business::ListWindowRecordList> m_list;
    std::map<int, bool> m_boxes;
    QString m_listType;
    QString m_typeTiers = QStringLiteral("C");
    qint32 m_reserved = 0;
    int m_reservedType = 0;
    std::shared_ptr<business::RecordWindow> m_matching;
};

// The owner of the due-date lists ("LECHC", "LECHF").
using DueDateListOwner = business::RecordListOwner<class ClsEch>;

} // namespace fo::receivables
