// Where windows remember their position and size, per workstation and window name.
#pragma once

#include <QHash>
#include <QRect>
#include <QString>
#include <optional>

namespace fo::core {

class WindowPositionStore {
public:
    virtual ~WindowPositionStore() = default;
    // Rectangles are in twips. Names longer than the stored 30 characters are cut (positionName).
    virtual std::optional<QRect> load(const QString& station, const QString& windowName) = 0;
    // False when the row could not be written; callers ignore it (a position is not worth a message).
    virtual bool save(const QString& station, const QString& windowName, const QRect& twips) = 0;

    // The stored name: the first 30 characters (field `Fiche`).
    static QString positionName(const QString& windowName) { return windowName.left(30); }
};

// For tests and for a program running without a company.
class MemoryWindowPositionStore final : public WindowPositionStore {
public:
    std::optional<QRect> load(const QString& station, const QString& windowName) override;
    bool save(const QString& station, const QString& windowName, const QRect& twips) override;
    int size() const { return static_cast<int>(m_rows.size()); }

private:
    static QString key(const QString& station, const QString& windowName);
    QHash<QString, QRect> m_rows;
};

} // namespace fo::core
