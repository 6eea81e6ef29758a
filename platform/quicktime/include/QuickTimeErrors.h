// The error codes of the QuickTime stand-in, in one place. Every part of the library (Movie
// Toolbox, movie files, data references, components...) answers these values.
#pragma once

enum {
  // Movie Toolbox
  couldNotResolveDataRef = -2000,  // a data reference that names nothing reachable
  badImageDescription = -2001,
  badPublicMovieAtom = -2002,  // the movie atom of a file is damaged or truncated
  cantFindHandler = -2003,
  cantOpenHandler = -2004,
  badComponentType = -2005,
  noMediaHandler = -2006,
  noDataHandler = -2007,  // a data reference of a type no data handler reads
  invalidMedia = -2008,
  invalidTrack = -2009,  // also: no track of that id in the movie
  invalidMovie = -2010,
  invalidSampleTable = -2011,  // the sample tables of a track disagree or are damaged
  invalidDataRef = -2012,
  invalidHandler = -2013,
  invalidDuration = -2014,  // a duration that does not fit the 32-bit time values
  invalidTime = -2015,
  cantPutPublicMovieAtom = -2016,
  badEditList = -2017,
  mediaTypesDontMatch = -2018,
  progressProcAborted = -2019,
  movieToolboxUninitialized = -2020,  // a movie made before EnterMovies
  wfFileNotFound = -2021,
  cantCreateSingleForkFile = -2022,
  invalidEditState = -2023,
  nonMatchingEditState = -2024,
  staleEditState = -2025,
  userDataItemNotFound = -2026,
  maxSizeToGrowTooSmall = -2027,
  badTrackIndex = -2028,
  trackIDNotFound = -2029,
  trackNotInMovie = -2030,
  timeNotInTrack = -2031,
  timeNotInMedia = -2032,
  badEditIndex = -2033,
  internalQuickTimeError = -2034,
  cantEnableTrack = -2035,
  invalidRect = -2036,
  invalidSampleNum = -2037,
  invalidChunkNum = -2038,
  invalidSampleDescIndex = -2039,
  invalidChunkCache = -2040,
  invalidSampleDescription = -2041,
  dataNotOpenForRead = -2042,
  dataNotOpenForWrite = -2043,
  dataAlreadyOpenForWrite = -2044,
  dataAlreadyClosed = -2045,
  endOfDataReached = -2046,  // a read beyond the end of the movie's data
  dataNoDataRef = -2047,
  noMovieFound = -2048,  // the data hold no movie atom
  invalidDataRefContainer = -2049,
  badDataRefIndex = -2050,
  noDefaultDataRef = -2051,
  couldNotUseAnExistingSample = -2052,
  featureUnsupported = -2053,  // e.g. a compressed movie atom ('cmov')
  editingNotAllowed = -2081,   // a movie controller's edit while its editing is off
  textNotFoundErr = -2099,     // MovieSearchText found no occurrence of the text

  // Image Compression Manager and codecs
  codecErr = -8960,
  noCodecErr = -8961,       // no codec of that compression type (or of that kind) is installed
  codecUnimpErr = -8962,    // the codec cannot do what was asked (a depth, a data procedure)
  codecSizeErr = -8963,     // an image too large, or a buffer too small for the compressed data
  codecAbortErr = -8967,    // a progress procedure asked to stop
  codecBadDataErr = -8969,  // compressed data that are damaged, cut short or of another format
  codecParameterDialogConfirm = -8986,  // the standard parameter dialog was confirmed

  // URL data handler
  urlDataHHTTPProtocolErr = -2129,  // no or a bad HTTP answer (status other than 200, short body)
  urlDataHHTTPNoNetDriverErr = -2130,
  urlDataHHTTPURLErr = -2131,       // a URL that cannot be parsed or sent as it is
  urlDataHHTTPRedirectErr = -2132,  // the server answered with a redirection (not followed)

  // QuickTime VR
  notAQTVRMovieErr = -30540,              // a track that is no QuickTime VR track, a damaged world
  constraintReachedErr = -30541,
  callNotSupportedByNodeErr = -30542,     // e.g. the view centre of a panorama
  selectorNotSupportedByNodeErr = -30543,
  invalidNodeIDErr = -30544,              // no node of that ID in the world
  invalidViewStateErr = -30545,
  timeNotInViewErr = -30546,
  propertyNotSupportedByNodeErr = -30547,
  settingNotSupportedByNodeErr = -30548,
  limitReachedErr = -30549,
  invalidNodeFormatErr = -30550,          // a node's information that cannot be read
  invalidHotSpotIDErr = -30551,           // no hot spot of that ID in the current node
};
