/*
 * Fills an entry window's fixed rows of user-defined fields from a record, hiding the rows and the
 * tab it does not need.
 */
#include "ExtraFieldTab.h"

#include "business/RecordClass.h"
#include "platform/forms/StdLabel.h"
#include "platform/forms/StdSais.h"

#include <QTabWidget>

namespace fo::business {

void ShowExtraFields(RecordClass& record, int charWidth, QTabWidget* tabs, int tabIndex,
    const std::vector<forms::StdSais*>& fields, const std::vector<forms::StdLabel*>& captions)
{
    const int extra = record.vRubSupMax();
    // RubSupInit gets fifteen digit widths; a shown row beyond the returned controls keeps its old
    // caption, type and format but still gets its value.
    const std::vector<app::ExtraFieldControl> controls = record.RubSupInit(charWidth * 15);
    tabs->setTabVisible(tabIndex, extra > 0);
    for (size_t i = 0; i < fields.size(); ++i) {
        // Example: with 2 extra fields and five rows, rows 0 and 1 show and rows 2 to 4 hide.
        const bool shown = int(i) < extra;
        fields[i]->setVisible(shown);
        captions[i]->setVisible(shown);
        if (!shown)
            continue;
        if (i < controls.size()) {
            captions[i]->setCaption(controls[i].caption);
            fields[i]->setTypeChamp(controls[i].typeChamp);
            fields[i]->setParam(controls[i].format);
            fields[i]->setProperty("Tag", controls[i].tag);
        }
        fields[i]->setText(record.vRubSup(int(i)));
    }
}

} // namespace fo::business
