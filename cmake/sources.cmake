# Which sources of the runtime (src/engine) and the services (src/platform) each build
# compiles. One rule for both builds:
#   - a file named *_web.cpp is the browser's own (its calls into the page): browser build only;
#   - a file listed in FC_DESKTOP_ONLY needs what the browser build has not (FFmpeg, espeak-ng,
#     V4L2, fontconfig, dlopen): desktop build only;
#   - every other .cpp under the folder is in both.
# The behaviour modules (cmake/modules.cmake) are in both as they are.
set(FC_DESKTOP_ONLY
  engine/core/shared_library.cpp   # dlopen of the libraries opened on first use
  engine/render/font_fallback.cpp  # fontconfig; the page draws what its font lacks itself
  engine/render/mixed_faces.cpp    #   (mixed_faces_web.cpp)
  engine/video/ffmpeg.cpp          # the browser decodes video itself (video_file_web.cpp)
  engine/video/video_file.cpp
  engine/video/video_sound.cpp     #   (its sound track, streamed when long)
  platform/camera/v4l2_camera.cpp  # the browser's cameras are the page's (browser_camera_web.cpp)
  platform/camera/v4l2_io.cpp
  platform/speech/speech.cpp       # espeak-ng; the page speaks through the browser
  platform/speech/clip_speech.cpp  #   (page_speech_web.cpp)
  platform/audio/sdl_microphone.cpp  # SDL capture; the page hears through the browser
)

# fc_layer_sources(<folder under src/> <desktop|web> <out-var>): the folder's sources for that
# build, as absolute paths.
function(fc_layer_sources folder build out)
  set(src "${CMAKE_SOURCE_DIR}/src")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE "${src}" "${src}/${folder}/*.cpp")
  set(kept)
  foreach(f IN LISTS sources)
    string(REGEX MATCH "_web\\.cpp$" browsers "${f}")
    list(FIND FC_DESKTOP_ONLY "${f}" desktops)
    if(build STREQUAL "web")
      if(desktops EQUAL -1)
        list(APPEND kept "${src}/${f}")
      endif()
    elseif(NOT browsers)
      list(APPEND kept "${src}/${f}")
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()
