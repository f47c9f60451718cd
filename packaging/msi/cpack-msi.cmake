# CPack's External generator runs this with the folder it staged for the zip and the NSIS
# installer; msi/make-msi.py makes the MSI from that folder.
set(msi ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
execute_process(
  COMMAND ${CPACK_GLOKSON_PYTHON} ${CPACK_GLOKSON_MSI_SCRIPT}
          --staging ${CPACK_TEMPORARY_DIRECTORY} --output ${msi}
          --version ${CPACK_PACKAGE_VERSION} --release ${CPACK_GLOKSON_RELEASE_VERSION}
          --codes ${CPACK_GLOKSON_MSI_CODES}
          --name ${CPACK_NSIS_PACKAGE_NAME} --ascii-name ${CPACK_GLOKSON_ASCII_NAME}
          --manufacturer ${CPACK_PACKAGE_VENDOR} --ascii-manufacturer ${CPACK_GLOKSON_ASCII_VENDOR}
          --folder ${CPACK_PACKAGE_INSTALL_DIRECTORY} --program ${CPACK_NSIS_INSTALLED_ICON_NAME}
          --icon ${CPACK_GLOKSON_ICON} --actions ${CPACK_GLOKSON_MSI_ACTIONS}
          --url ${CPACK_NSIS_URL_INFO_ABOUT} --contact ${CPACK_NSIS_CONTACT}
          --wixl ${CPACK_GLOKSON_WIXL} --msibuild ${CPACK_GLOKSON_MSIBUILD}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the MSI was not made")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${msi})
