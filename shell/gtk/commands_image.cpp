// plugin:image|... and plugin:resources|... : in-memory RGBA images addressed by resource id.

#include "shell/gtk/commands_internal.h"
#include "shell/gtk/glib_ptr.h"

namespace shell::gtk {

// Holds one image as packed rows of 4 bytes per pixel with no row padding, so rgba has width x
// height x 4 bytes whether new_image or from_pixbuf built it.
struct ImageResource {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
};

namespace {

using nlohmann::json;

// Reads `key` as a JSON list of integers from 0 to 255. Once one element fails, valid stays false
// and later elements are skipped, so [1, 256, 3] gives the error text. An empty list gives an
// empty vector.
ArgResult<std::vector<unsigned char>> bytes_arg(const ArgReader& args, const char* key) {
  auto array = args.any(key);
  if (!array) return {std::nullopt, array.error};
  std::vector<unsigned char> bytes;
  bool valid = array->is_array();
  if (valid) bytes.reserve(array->size());
  // A value that is not a list iterates an empty list instead, so valid stays false from the
  // is_array check.
  for (const auto& item : valid ? *array : json::array()) {
    valid = valid && item.is_number_unsigned() && item.get<unsigned>() <= 255;
    if (valid) bytes.push_back(static_cast<unsigned char>(item.get<unsigned>()));
  }
  if (!valid) return {std::nullopt, std::string(key) + " must be a list of bytes (0 to 255)"};
  return {std::move(bytes), {}};
}

// Copies a pixbuf into a new ImageResource; gdk_pixbuf_add_alpha yields a pixbuf with an alpha
// channel, so each pixel is 4 bytes. `decoded` stays owned by the caller.
std::shared_ptr<ImageResource> from_pixbuf(GdkPixbuf* decoded) {
  ObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  auto image = std::make_shared<ImageResource>();
  image->width = gdk_pixbuf_get_width(pixbuf.get());
  image->height = gdk_pixbuf_get_height(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  for (int row = 0; row < image->height; ++row) {
    // Rows are found by rowstride, but only width x 4 bytes of each are kept, so any padding at a
    // row's end is dropped; a 5-pixel row keeps 20 bytes even if its stride is larger.
    const guchar* line = pixels + static_cast<size_t>(row) * stride;
    image->rgba.insert(image->rgba.end(), line, line + image->width * 4);
  }
  return image;
}

// Images and menus draw ids from the same next_id counter, so each rid names at most one resource
// of either kind. The answer is the bare number.
CommandResult store(CommandGroupState& state, std::shared_ptr<ImageResource> image) {
  std::uint32_t rid = state.next_id++;
  state.images[rid] = std::move(image);
  return value(rid);
}

CommandResult new_image(CommandGroupState& state, const ArgReader& args) {
  auto rgba = bytes_arg(args, "rgba");
  if (!rgba) return error(rgba.error);
  auto width = args.integer("width");
  if (!width) return error(width.error);
  auto height = args.integer("height");
  if (!height) return error(height.error);
  // The || stops at the first failed range check, so the byte count is computed only for
  // dimensions from 1 to 16384; a 2 x 3 image needs 24 bytes.
  if (*width <= 0 || *height <= 0 || *width > 16384 || *height > 16384 ||
      rgba->size() != static_cast<size_t>(*width * *height * 4)) {
    return error("rgba must hold width x height x 4 bytes");
  }
  return store(state, std::make_shared<ImageResource>(
                          ImageResource{int(*width), int(*height), std::move(*rgba)}));
}

// Decodes an encoded image file held in `bytes` with a pixbuf loader, which picks the format from
// the data.
CommandResult from_bytes(CommandGroupState& state, const ArgReader& args) {
  auto bytes = bytes_arg(args, "bytes");
  if (!bytes) return error(bytes.error);
  ObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  GError* failure = nullptr;
  const bool written =
      gdk_pixbuf_loader_write(loader.get(), bytes->data(), bytes->size(), &failure);
  // The loader must be closed even after a failed write, or it complains when finalized.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &failure : nullptr);
  // After a failed write `failure` is already set, which is why close got nullptr: a GError may be
  // set only once.
  if (!written || !closed) {
    std::string text = failure ? failure->message : "the image could not be decoded";
    g_clear_error(&failure);
    return error(text);
  }
  // The loader owns the pixbuf it returns; from_pixbuf copies the pixels, so the stored image does
  // not depend on the loader afterwards.
  return store(state, from_pixbuf(gdk_pixbuf_loader_get_pixbuf(loader.get())));
}

CommandResult from_path(CommandGroupState& state, const ArgReader& args) {
  auto path = args.string("path");
  if (!path) return error(path.error);
  GError* failure = nullptr;
  ObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_file(path->c_str(), &failure));
  if (!pixbuf) {
    std::string text = failure->message;
    g_clear_error(&failure);
    return error(text);
  }
  return store(state, from_pixbuf(pixbuf.get()));
}

// Finds the image for "rid". A negative rid such as -1 casts to 4294967295, so the sign is checked
// as well as the lookup.
ArgResult<std::shared_ptr<ImageResource>> image_of(CommandGroupState& state,
                                                   const ArgReader& args) {
  auto rid = args.integer("rid");
  if (!rid) return {std::nullopt, rid.error};
  auto found = state.images.find(static_cast<std::uint32_t>(*rid));
  if (*rid < 0 || found == state.images.end()) return {std::nullopt, "image resource not found"};
  return {found->second, {}};
}

}  // namespace

Plugin image_commands(SharedState state) {
  std::map<std::string, Command> commands = {
      {"new", new_image},
      {"from_bytes", from_bytes},
      {"from_path", from_path},
      {"rgba",
       [](CommandGroupState& s, const ArgReader& a) {
         auto image = image_of(s, a);
         // The pixels go back as a JSON list of byte numbers.
         return image ? value((*image)->rgba) : error(image.error);
       }},
      {"size",
       [](CommandGroupState& s, const ArgReader& a) {
         auto image = image_of(s, a);
         if (!image) return error(image.error);
         return value({{"width", (*image)->width}, {"height", (*image)->height}});
       }},
  };
  return command_group("image", std::move(state), std::move(commands));
}

Plugin resources_commands(SharedState state) {
  std::map<std::string, Command> commands = {
      {"close",
       [](CommandGroupState& s, const ArgReader& a) {
         auto rid = a.integer("rid");
         if (!rid) return error(rid.error);
         auto id = static_cast<std::uint32_t>(*rid);
         // Ids are unique across both maps, so at most one erase removes anything; a sum of 0
         // means the id was never issued or is already closed. Menus that list a closed id keep it
         // in their items, and the menu commands skip ids no longer in state.menus.
         if (*rid < 0 || (s.images.erase(id) + s.menus.erase(id)) == 0) {
           return error("resource not found");
         }
         return value(nullptr);
       }},
  };
  return command_group("resources", std::move(state), std::move(commands));
}

}  // namespace shell::gtk
