/*
 * Supplies the shared word list that the duel fixture installs before each test.
 */
#include "DuelFixture.h"

#include "core/Duel/DuelRandom.h"
#include "core/Duel/DuelScreen.h"
#include "core/Keyboard/WordCard.h"
#include "core/Rules/botInfo.h"
#include "engine/Animator.h"
#include "engine/Paths.h"
#include "engine/Prefs.h"
#include "engine/Strings.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"
#include "scenedata/SceneDataHolder.h"
#include "wordstore/OfflineDatabaseCreator.h"

namespace DuelTest {

using Brenvo::OfflineDatabase::OfflineDatabaseCreator;

// Several tests need a word the list lacks: موز is sent to be refused, so adding it here would
// break them.
std::vector<std::u16string> SmallWordList() {
    // Words link by last and first letter, as سیب, then باران, then نان.
    return {u"سیب",   u"باران", u"نان", u"نمک",   u"کتاب", u"بادام", u"مرغ", u"غذا",   u"انار",
            u"رود",   u"دریا",  u"آب",  u"بستنی", u"یار",  u"ماه",   u"هوا", u"ابر",   u"روز",
            u"زمین",  u"نور",   u"پدر", u"بابا",  u"اسب",  u"برف",   u"فیل", u"لب",    u"بز",
            u"زنبور", u"رنگ",   u"گل",  u"لاله",  u"درخت", u"توت",   u"تاب", u"سرباز", u"پرنده"};
}

}  // namespace DuelTest
