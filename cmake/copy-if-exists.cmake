# cmake -DSRC=file -DDST=folder -P copy-if-exists.cmake: copies when SRC exists.
if(EXISTS "${SRC}")
  file(COPY "${SRC}" DESTINATION "${DST}")
endif()
