# AddressSanitizer and UndefinedBehaviorSanitizer for the test build.
option(QM58X_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(QM58X_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
    # Each deliverable keeps its type information to itself, so a check against another
    # deliverable's types (the host window a plugin writes to) cannot link.
    -fno-sanitize=vptr)
  add_link_options(-fsanitize=address,undefined)
endif()
