// The graphics module's global objects, at their places in the order of all global objects
// (core/globals.h).
#include "core/globals.h"
#include "graphics/graphic_cache.h"
#include "graphics/picture_cache.h"
#include "graphics/pictures.h"
#include "graphics/text_box.h"
#include "graphics/text_resources.h"

NameIndexMap GraphicIndexByName TARV_GLOBAL_ORDER(4);
std::vector<std::vector<int>> GraphicHandleLists TARV_GLOBAL_ORDER(4);
GraphicSplitLists GraphicSplitCounts TARV_GLOBAL_ORDER(4);
TextResourceSet TextResources TARV_GLOBAL_ORDER(9);
std::vector<std::string> PictureFileNames TARV_GLOBAL_ORDER(9);
std::vector<int> PictureImageHandles TARV_GLOBAL_ORDER(9);
PictureSplitLists PictureSplitCounts TARV_GLOBAL_ORDER(9);
std::vector<std::vector<int>> PicturePieceHandles TARV_GLOBAL_ORDER(9);
std::vector<int32_t> PicturePieceWidths TARV_GLOBAL_ORDER(9);
std::vector<int32_t> PicturePieceHeights TARV_GLOBAL_ORDER(9);
PictureList Pictures TARV_GLOBAL_ORDER(9);
// Last, so that it is destroyed first.
TextColorTable TextColors TARV_GLOBAL_ORDER(9);
