// The French question that confirms an action on the rows of a list.
#pragma once

#include <QString>

namespace fo::lists {

struct ListActionQuestion {
    bool emptyList = false; // text is then the message that the action is impossible
    QString title;
    QString text;
};

// French plural of each word of an object noun.
QString PluralObject(const QString& object);

// markedRows: rows marked; rowCount: rows of the list (0: empty).
ListActionQuestion BuildListActionQuestion(const QString& action, const QString& object, bool feminine,
    long markedRows, long rowCount, bool allRows = false, const QString& extra = {});

} // namespace fo::lists
