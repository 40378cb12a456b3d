// A record object (due date, payment or journal) handed to a linked program at a child path of
// its client object; only that program may use it.
#pragma once

#include <QDBusContext>
#include <QObject>
#include <QVariantMap>
#include <memory>

namespace fo::business {
class RecordClass;
}

namespace fo::automation {

class AutomationRecord : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "fr.kolventa.ClsZodUzu.Record")

public:
    enum class Kind { DueDate, Payment, Journal };
    AutomationRecord(Kind kind, std::unique_ptr<business::RecordClass> record, QString owner, QObject* parent = nullptr);
    ~AutomationRecord() override;

    Kind kind() const { return m_kind; }

public Q_SLOTS:
    // Loads the record of that number (due dates, payments) or code (journals).
    bool Init(const QString& id);
    // The fields of the loaded record as stored; empty when none is loaded.
    QVariantMap Values();
    bool Supprime();
    QString Meserreur();
    QString NomTable();

private:
    bool fromOwner();

    Kind m_kind;
    std::unique_ptr<business::RecordClass> m_record;
    QString m_owner;
};

} // namespace fo::automation
