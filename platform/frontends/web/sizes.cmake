# sizes.cmake -- writes sizes.json: each of the page's large files' size, plain and gzipped, for
# the loading bar. cmake -DOUT=<folder> -P sizes.cmake
set(json "{")
set(sep "")
foreach(f mode13.wasm mode13.data)
    file(SIZE ${OUT}/${f} plain)
    file(SIZE ${OUT}/${f}.gz packed)
    string(APPEND json "${sep}\"${f}\": {\"size\": ${plain}, \"gzip\": ${packed}}")
    set(sep ", ")
endforeach()
file(WRITE ${OUT}/sizes.json "${json}}\n")
