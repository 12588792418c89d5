// The vocabularies of the data kinds: rep (the reader's replace table and
// line texts), path (the search folders), file (a name=value data file),
// slog and flog (the read-position log and the file-view counter), math
// (integer mathematics) and list (a list of text lines the object owns).
#pragma once

#include "objects/command_call.h"
#include "objects/kinds/file_object.h"
#include "objects/kinds/list_object.h"
#include "objects/kinds/math_object.h"
#include "objects/kinds/system_objects.h"

namespace vnrun {

using TDataPartCall = TCommandCall<TRukObjectSystemControl>;
using TFileCall = TCommandCall<TRukObjectDataFile>;
using TMathCall = TCommandCall<TRukObjectMath>;
using TListCall = TCommandCall<TRukObjectDataStringList>;

extern const TVocabulary<TDataPartCall> kReplaceVocabulary;
extern const TVocabulary<TDataPartCall> kPathVocabulary;
extern const TVocabulary<TFileCall> kFileVocabulary;
extern const TVocabulary<TDataPartCall> kSkipLogVocabulary;
extern const TVocabulary<TDataPartCall> kFileLogVocabulary;
extern const TVocabulary<TMathCall> kMathVocabulary;
extern const TVocabulary<TListCall> kListVocabulary;

}  // namespace vnrun
