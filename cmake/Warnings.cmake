# Warnings on for every target of the suite, kept at zero.
add_compile_options(-Wall -Wextra)
option(QM58X_WERROR "Treat warnings as errors" OFF)
if(QM58X_WERROR)
  add_compile_options(-Werror)
endif()
