// Writes the ink JPEG fixtures of this folder with libjpeg:
//   g++ make_ink_jpegs.cpp -ljpeg -o make_ink_jpegs && ./make_ink_jpegs .
// Each is 16 x 16 pixels of four flat 8 x 8 quadrants of ink (cyan, magenta, yellow, black, 0-255 = none to
// full), at quality 100 without subsampling, so that every block decodes to its ink within a step or two:
//   top left C 255; top right M 128 Y 64; bottom left C 32 K 64; bottom right C 40 M 80 Y 120.
// cmyk_adobe.jpg and ycck_adobe.jpg carry an Adobe marker and store the ink inverted (255 - ink), as
// image editors write print images; cmyk_plain.jpg has no Adobe marker and stores the ink as it is.
#include <cstddef>
#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace {

const unsigned char kInk[4][4] = {{255, 0, 0, 0}, {0, 128, 64, 0}, {32, 0, 0, 64}, {40, 80, 120, 0}};

bool Write(const std::string& path, J_COLOR_SPACE stored, bool adobe) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = 16;
  cinfo.image_height = 16;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, stored);
  cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
  for (int i = 0; i < cinfo.num_components; ++i) {
    cinfo.comp_info[i].h_samp_factor = 1;
    cinfo.comp_info[i].v_samp_factor = 1;
  }
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  unsigned char row[16 * 4];
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const unsigned char* ink = kInk[(y / 8) * 2 + x / 8];
      for (int c = 0; c < 4; ++c) row[x * 4 + c] = adobe ? 255 - ink[c] : ink[c];
    }
    JSAMPROW p = row;
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  const bool ok = Write(folder + "/cmyk_adobe.jpg", JCS_CMYK, true) && Write(folder + "/ycck_adobe.jpg", JCS_YCCK, true) &&
                  Write(folder + "/cmyk_plain.jpg", JCS_CMYK, false);
  return ok ? 0 : 1;
}
